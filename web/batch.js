// The batch page: CSV files chosen or dropped here go through the batch
// command itself (velocity_profile_batch.js, the command compiled to
// WebAssembly): `velocity_profile compute --format=csv --plot=...` on
// copies of them in the module's memory, with `--section` and
// `--verticals` for files of cross-sections. The page shows the command's
// table, offers its CSV for download, shows its SVG plots and its messages
// word for word.
//
// Sections: start | files | run | results
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const filesInput = byId('files');
  const statusElement = byId('status');
  const messagesElement = byId('messages');
  const downloadLink = byId('download');
  const tableElement = byId('table');
  const plotsElement = byId('plots');
  const messageElement = byId('message');

  // ==== Start ================================================================

  function showMessage(text) {
    messageElement.textContent = text;
    messageElement.hidden = false;
  }

  function loadCommand() {
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => showMessage('The batch command stopped: ' + what),
      onRuntimeInitialized() {
        for (const folder of ['/in', '/out']) Module.FS.mkdir(folder);
        document.body.dataset.state = 'ready';
        if (files.size > 0) run();
      },
    };
    const script = document.createElement('script');
    script.src = 'velocity_profile_batch.js';
    document.body.appendChild(script);
  }

  // ==== Files ================================================================
  // The files chosen so far, by name: a file chosen again replaces its copy.

  const files = new Map();

  async function addFiles(list) {
    for (const file of list) files.set(file.name, new Uint8Array(await file.arrayBuffer()));
    if (document.body.dataset.state !== 'loading') run();
  }

  filesInput.addEventListener('change', () => addFiles(filesInput.files));
  const drop = byId('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    addFiles(event.dataTransfer.files);
  });
  for (const id of ['section', 'verticals', 'top', 'bottom', 'exponent']) {
    byId(id).addEventListener('change', () => {
      byId('verticals').disabled = !byId('section').checked;
      if (files.size > 0 && document.body.dataset.state !== 'loading') run();
    });
  }

  // ==== Run ==================================================================
  // The files are copied into /in, which is the command's current folder,
  // so that its messages name them as they are named here.

  function emptyFolder(path) {
    const FS = Module.FS;
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const full = path + '/' + name;
      if (FS.isDir(FS.stat(full).mode)) {
        emptyFolder(full);
        FS.rmdir(full);
      } else {
        FS.unlink(full);
      }
    }
  }

  // The command's exit status; its outputs in /out.
  function compute(argumentList) {
    const pointers = argumentList.map((text) => {
      const size = Module.lengthBytesUTF8(text) + 1;
      const pointer = Module._malloc(size);
      Module.stringToUTF8(text, pointer, size);
      return pointer;
    });
    const argv = Module._malloc(4 * pointers.length);
    pointers.forEach((pointer, i) => Module.setValue(argv + 4 * i, pointer, 'i32'));
    const paths = ['/out/table.csv', '/out/messages.txt'].map((text) => {
      const pointer = Module._malloc(text.length + 1);
      Module.stringToUTF8(text, pointer, text.length + 1);
      return pointer;
    });
    try {
      return Module._web_compute(pointers.length, argv, paths[0], paths[1]);
    } finally {
      for (const pointer of [...pointers, argv, ...paths]) Module._free(pointer);
    }
  }

  function run() {
    const FS = Module.FS;
    emptyFolder('/in');
    emptyFolder('/out');
    FS.chdir('/in');
    for (const [name, bytes] of files) FS.writeFile(name, bytes);
    const sections = byId('section').checked;
    const argumentList = ['velocity_profile', 'compute', '--format=csv', '--plot=/out/plots'];
    if (sections) argumentList.push('--section');
    if (sections && byId('verticals').checked) argumentList.push('--verticals');
    argumentList.push('--top=' + byId('top').value, '--bottom=' + byId('bottom').value);
    const exponent = byId('exponent').value.trim();
    if (exponent !== '') argumentList.push('--exponent=' + exponent);
    argumentList.push('--', ...files.keys());
    document.body.dataset.state = 'running';
    try {
      showResults(compute(argumentList), sections);
      document.body.dataset.state = 'done';
    } catch (error) {
      document.body.dataset.state = 'failed';
      showMessage('The batch command could not run: ' + error);
    }
  }

  // ==== Results ==============================================================

  // The command's CSV follows its first file: commas and decimal points, or
  // semicolons and decimal commas. Its header's names are plain words, so the
  // first comma or semicolon on the first line is the separator.
  function csvSeparator(text) {
    const found = /^[^,;\n]*([,;])/.exec(text);
    return found ? found[1] : ',';
  }

  // The fields of a CSV text's lines, quoted fields as the command quotes
  // them (a field holding the separator, a quote or a line end; a quote
  // doubled inside), the numbers as written.
  function csvRows(text) {
    const separator = csvSeparator(text);
    const rows = [];
    let row = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') {
          field += '"';
          ++i;
        } else if (c === '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c === '"') {
        quoted = true;
      } else if (c === separator) {
        row.push(field);
        field = '';
      } else if (c === '\n') {
        row.push(field);
        rows.push(row);
        row = [];
        field = '';
      } else {
        field += c;
      }
    }
    if (field !== '' || row.length > 0) rows.push([...row, field]);
    return rows;
  }

  let downloadUrl = null;
  let plotUrls = [];

  function showResults(status, sections) {
    const FS = Module.FS;
    const table = FS.readFile('/out/table.csv');
    const messages = FS.readFile('/out/messages.txt', { encoding: 'utf8' });
    const what = sections ? 'section' : 'profile';
    statusElement.textContent = status === 0 ? `Every ${what} gave its figures.`
      : status === 1 ? `A ${what} was skipped or gave no figures, or a file could not be read: see the messages.`
        : 'The command was refused: see the messages.';
    document.body.dataset.status = String(status);
    messagesElement.textContent = messages;
    messagesElement.hidden = messages === '';

    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([table], { type: 'text/csv' }));
    downloadLink.href = downloadUrl;
    downloadLink.download = sections ? 'sections.csv' : 'velocity_profiles.csv';
    downloadLink.hidden = table.length === 0;

    tableElement.replaceChildren();
    csvRows(new TextDecoder().decode(table)).forEach((fields, i) => {
      const line = document.createElement('tr');
      for (const field of fields) {
        const cell = document.createElement(i === 0 ? 'th' : 'td');
        cell.textContent = field;
        line.appendChild(cell);
      }
      tableElement.appendChild(line);
    });

    for (const url of plotUrls) URL.revokeObjectURL(url);
    plotUrls = [];
    plotsElement.replaceChildren();
    const plotFolder = '/out/plots';
    const names = FS.analyzePath(plotFolder).exists ? FS.readdir(plotFolder).filter((name) => name.endsWith('.svg')) : [];
    for (const name of names) {
      // The plot files come out with no permission bits here (the module's
      // umask gives the mode nothing back); the page reads its own outputs.
      FS.chmod(plotFolder + '/' + name, 0o644);
      const url = URL.createObjectURL(new Blob([FS.readFile(plotFolder + '/' + name)], { type: 'image/svg+xml' }));
      plotUrls.push(url);
      const figure = document.createElement('figure');
      const image = document.createElement('img');
      image.src = url;
      image.alt = `The ${what} ${name.slice(0, -4)}`;
      const caption = document.createElement('figcaption');
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.textContent = name;
      caption.appendChild(link);
      figure.append(image, caption);
      plotsElement.appendChild(figure);
    }
  }

  startIsolated(loadCommand, showMessage);
})();
