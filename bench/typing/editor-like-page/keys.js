// A bare editor, as an editor component works: the text is drawn by a div, and a focused 1x1 text
// field takes the keys. A letter goes into the field by its own editing and is drawn at the next
// frame. Backspace and Delete are done by script: Backspace draws the line at the next frame and
// writes the field there; Delete writes the field at once.
//
// On WebKitGTK 2.50 (profile.mjs with VELLIX_PROFILE_KEYS="--char a --undo-key Delete", and
// VELLIX_PROFILE_RECTS=1 for the rectangles): a letter reached the pixels in about 2.5 ms and
// repainted the line; Delete, whose script writes the focused field at once, took about 8.5 ms and
// repainted the whole view. Backspace's frame is asked for by script, so it waits for the
// display's refresh: its time depends on when the key comes against it (about 5 ms on average).
const field = document.querySelector('textarea');
const line = document.getElementById('line');
const context = 'x'.repeat(480) + '\n';
let text = 'one short line';
field.value = context + text;
field.setSelectionRange(field.value.length, field.value.length);
const place = () => {
  field.style.left = `${40 + text.length * 8}px`;
};
field.addEventListener('input', () => {
  text = field.value.slice(context.length);
  requestAnimationFrame(() => {
    line.textContent = text;
    place();
  });
});
field.addEventListener('keydown', (event) => {
  if (event.key !== 'Backspace' && event.key !== 'Delete') return;
  event.preventDefault();
  text = text.slice(0, -1);
  const write = () => {
    field.value = context + text;
    field.setSelectionRange(field.value.length, field.value.length);
  };
  if (event.key === 'Delete') write();
  requestAnimationFrame(() => {
    line.textContent = text;
    place();
    if (event.key === 'Backspace') write();
  });
});
