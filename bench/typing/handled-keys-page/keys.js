// The bare page, with Backspace and the arrow keys done by the page's script instead of the text
// field's own editing, as an editor component does them. On WebKitGTK 2.50 a script's change of
// the focused field's value repaints the whole view, and reaches the window's pixels about 6 ms
// later than the same change made by the field's own editing (profile.mjs with
// VELLIX_PROFILE_RECTS=1 shows the rectangles).
const field = document.querySelector('textarea');
field.addEventListener('keydown', (event) => {
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    event.preventDefault();
    const at = field.selectionStart + (event.key === 'ArrowLeft' ? -1 : 1);
    field.setSelectionRange(at, at);
  }
  if (event.key === 'Backspace') {
    event.preventDefault();
    const at = field.selectionStart;
    field.value = field.value.slice(0, at - 1) + field.value.slice(at);
    field.setSelectionRange(at - 1, at - 1);
  }
});
