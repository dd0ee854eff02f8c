// The bare page, with Backspace and the arrow keys done by the page's script instead of the text
// field's own editing, as an editor component does them: on WebKitGTK such a key reaches the
// window's pixels later than a typed letter, and repaints the whole view.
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
