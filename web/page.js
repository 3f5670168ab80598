// The page around the program (velocity_profile.js): the canvas that shows
// the newest finished frame, keys from the focused canvas in the window's
// terms, the device's keyboard on a tap, message boxes, the end of the
// program, Pause and Break, and Alt+Enter for full screen.
//
// Sections: start | frames | keys | touch | message boxes | program end | buttons
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const boxElement = document.getElementById('box');
  const endedElement = document.getElementById('ended');
  const messageElement = document.getElementById('message');

  // ==== Start ================================================================
  // In a cross-origin-isolated page only (isolate.js).

  function showMessage(text) {
    messageElement.textContent = text;
    messageElement.hidden = false;
  }

  function start() {
    startIsolated(loadProgram, showMessage);
  }

  function loadProgram() {
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      showBox,
      programEnded,
      // A fault that the runtime did not catch stops the whole program.
      onAbort: (what) => {
        programEnded();
        showMessage('The program stopped: ' + what);
      },
      onRuntimeInitialized() {
        document.body.dataset.state = 'running';
        canvas.focus();
        window.requestAnimationFrame(drawFrame);
      },
    };
    const script = document.createElement('script');
    script.src = 'velocity_profile.js';
    document.body.appendChild(script);
  }

  // ==== Frames ===============================================================
  // Each animation frame asks for the newest finished frame; only a newer
  // one is copied out of the program's memory and put on the canvas, as
  // the frame producer drew it.

  let image = null;
  let framesShown = 0;

  function drawFrame() {
    const pixels = Module._web_take_frame();
    if (pixels !== 0) {
      const width = Module._web_frame_width();
      const height = Module._web_frame_height();
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      if (!image || image.width !== width || image.height !== height) image = context.createImageData(width, height);
      image.data.set(Module.HEAPU8.subarray(pixels, pixels + width * height * 4));
      context.putImageData(image, 0, 0);
      canvas.dataset.frames = String(++framesShown);
    }
    window.requestAnimationFrame(drawFrame);
  }

  // ==== Keys =================================================================
  // The window's numbers for keys that are not characters (see
  // keyboard/window_keys.cpp): the runtime maps them as it maps the window's.

  const specialNumbers = {
    F1: 1, F2: 2, F3: 3, F4: 4, F5: 5, F6: 6, F7: 7, F8: 8, F9: 9, F10: 10, F11: 11, F12: 12,
    ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103,
    PageUp: 104, PageDown: 105, Home: 106, End: 107, Insert: 108,
    ShiftLeft: 112, ShiftRight: 113, ControlLeft: 114, ControlRight: 115, AltLeft: 116, AltRight: 117,
  };
  // Keys that the window reports as characters.
  const characterKeys = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27, Delete: 127 };

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
  }

  // What a key event is in the window's terms: a special key by number or
  // a character byte, or null for a key the window does not report.
  function windowKey(event) {
    if (event.code in specialNumbers) return { special: specialNumbers[event.code] };
    if (event.key in specialNumbers) return { special: specialNumbers[event.key] };
    if (event.key in characterKeys) return { character: characterKeys[event.key] };
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (code >= 256) return null;
      // The window reports Ctrl+letter as a control character.
      if (event.ctrlKey && /[a-zA-Z]/.test(event.key)) return { character: code & 0x1F };
      return { character: code };
    }
    return null;
  }

  function isBreak(event) {
    return event.key === 'Cancel' || ((event.key === 'Pause' || event.code === 'Pause') && event.ctrlKey);
  }

  // What each physical key pressed, so that its release releases the same.
  const pressed = new Map();

  function sendKey(key, down, modifiers) {
    if ('special' in key) {
      Module._web_special_key(key.special, down ? 1 : 0);
    } else if ('character' in key) {
      Module._web_character_key(key.character, down ? 1 : 0, modifiers);
    } else {
      Module._web_pause_key(key.pause, down ? 1 : 0);
    }
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      canvas.requestFullscreen().catch(() => {});
    }
  }

  function keyDown(event) {
    if (document.body.dataset.state !== 'running' || !boxElement.hidden) return;
    event.preventDefault();
    if (event.altKey && event.key === 'Enter') {
      if (!event.repeat) toggleFullScreen();
      return;
    }
    let key = null;
    if (isBreak(event)) {
      key = { pause: 1 };
    } else if (event.key === 'Pause' || event.code === 'Pause') {
      key = { pause: 0 };
    } else {
      key = windowKey(event);
    }
    if (!key) return;
    pressed.set(event.code || event.key, key);
    sendKey(key, true, modifiersOf(event));
  }

  function keyUp(event) {
    if (document.body.dataset.state !== 'running') return;
    const id = event.code || event.key;
    const key = pressed.get(id);
    if (!key) return;
    event.preventDefault();
    pressed.delete(id);
    sendKey(key, false, modifiersOf(event));
  }

  // Keys held when the canvas loses the focus are released, as the window
  // does when it loses the keyboard.
  function releaseAll() {
    for (const key of pressed.values()) sendKey(key, false, 0);
    pressed.clear();
  }

  canvas.addEventListener('keydown', keyDown);
  canvas.addEventListener('keyup', keyUp);
  canvas.addEventListener('blur', releaseAll);

  // ==== Touch ================================================================
  // A tap on the screen brings up the device's keyboard, which types into a
  // text field shown only then (an on-screen keyboard comes only for a text
  // field; a text one, since a numeric keypad may have a comma for the
  // point). What the keyboard reports as keys (Enter, Backspace, a hardware
  // keyboard's keys) goes the canvas's way; what it reports only as text,
  // as most on-screen keyboards do, is sent a character at a time, pressed
  // and released. The field holds one space, so that Backspace always has
  // something to delete and is seen.

  const touchField = document.getElementById('touch-keys');
  const fieldRest = ' ';
  let pointerType = 'mouse';

  function resetTouchField() {
    touchField.value = fieldRest;
    touchField.setSelectionRange(fieldRest.length, fieldRest.length);
  }

  // The mouse focuses the canvas. A touch focuses the field at its end, in
  // the tap's own event, as browsers bring up the keyboard only then; the
  // mouse events a browser makes up after a touch do not take it back.
  canvas.addEventListener('pointerdown', (event) => { pointerType = event.pointerType; });
  canvas.addEventListener('mousedown', (event) => {
    if (pointerType === 'mouse') canvas.focus();
    else event.preventDefault();
  });
  canvas.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'mouse' || document.body.dataset.state !== 'running') return;
    touchField.hidden = false;
    resetTouchField();
    touchField.focus();
  });
  touchField.addEventListener('blur', () => {
    releaseAll();
    touchField.hidden = true;
  });
  // A key that an input method is still composing is known only by its text.
  const composing = (event) => event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' || event.key === 'Process';
  touchField.addEventListener('keydown', (event) => {
    if (!composing(event)) keyDown(event);
  });
  touchField.addEventListener('keyup', (event) => {
    if (!composing(event)) keyUp(event);
  });

  // A character typed on the field: to the program, or to a message box.
  function typeCharacter(character) {
    if (!boxElement.hidden) {
      if (character in boxKeys) pressBoxKey(boxKeys[character]);
      return;
    }
    const code = character.charCodeAt(0);
    if (code >= 256 || document.body.dataset.state !== 'running') return;
    sendKey({ character: code }, true, 0);
    sendKey({ character: code }, false, 0);
  }

  function takeTouchText(event) {
    if (event.isComposing) return;
    const text = touchField.value;
    if (text.startsWith(fieldRest)) {
      for (const character of text.slice(fieldRest.length)) typeCharacter(character);
    } else {
      typeCharacter('\b');
      for (const character of text) typeCharacter(character);
    }
    resetTouchField();
  }
  touchField.addEventListener('input', takeTouchText);
  touchField.addEventListener('compositionend', takeTouchText);

  // ==== Message boxes ========================================================
  // Modal on the page: the keys go to the box, not to the program. What the
  // box holds and what its keys do is the runtime's (rt::alert_box): the
  // page shows it, sends it its keys and shows the focus it answers with.

  // The box's keys by their number in the runtime (rt::box_key).
  const boxKeys = { Enter: 0, ' ': 1, Tab: 2, ArrowLeft: 4, ArrowRight: 5, Escape: 6, y: 8, Y: 8, n: 9, N: 9 };
  const boxShiftTab = 3;
  let boxButtons = [];

  function focusButton(index) {
    boxButtons.forEach((button, i) => button.classList.toggle('focused', i === index));
    boxButtons[index].focus();
  }

  function closeBox() {
    boxElement.hidden = true;
    boxButtons = [];
    canvas.focus();
  }

  function answerBox(answer) {
    closeBox();
    Module._web_answer_box(answer);
  }

  // buttons: one "label answer" a line, left to right; the first has the focus.
  function showBox(caption, text, buttons) {
    // Keys held down stay with the program; their releases come while the box is open.
    for (const key of pressed.values()) sendKey(key, false, 0);
    pressed.clear();
    document.getElementById('box-caption').textContent = caption;
    document.getElementById('box-text').textContent = text;
    const buttonsElement = document.getElementById('box-buttons');
    buttonsElement.replaceChildren();
    boxButtons = buttons.split('\n').map((line) => {
      const [label, answer] = line.split(' ');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.answer = answer;
      button.addEventListener('click', () => answerBox(Number(answer)));
      buttonsElement.appendChild(button);
      return button;
    });
    boxElement.hidden = false;
    focusButton(0);
  }

  function pressBoxKey(key) {
    const focused = Module._web_box_key(key);
    if (focused < 0) {
      closeBox();
    } else {
      focusButton(focused);
    }
  }

  document.addEventListener('keydown', (event) => {
    if (boxElement.hidden) return;
    event.preventDefault();
    event.stopPropagation();
    let key = boxKeys[event.key];
    if (key === undefined) return;
    if (key === boxKeys.Tab && event.shiftKey) key = boxShiftTab;
    pressBoxKey(key);
  }, true);

  // ==== Program end ==========================================================
  // The page has no process to end: it says that the program ended and
  // offers a fresh start (a new page, so a fresh runtime).

  function programEnded() {
    document.body.dataset.state = 'ended';
    endedElement.hidden = false;
    document.getElementById('start-again').focus();
  }

  document.getElementById('start-again').addEventListener('click', () => window.location.reload());

  // ==== Buttons ==============================================================
  // Pause and Break for keyboards and browsers that do not report them.

  function pressAndRelease(isBreakKey) {
    if (document.body.dataset.state !== 'running' || !boxElement.hidden) return;
    Module._web_pause_key(isBreakKey, 1);
    Module._web_pause_key(isBreakKey, 0);
    canvas.focus();
  }

  document.getElementById('pause').addEventListener('click', () => pressAndRelease(0));
  document.getElementById('break').addEventListener('click', () => pressAndRelease(1));

  start();
})();
