// The story editor's side of the page: design mode, the notices to the
// program (ready, changed, hover, double click, drag, command states) and the
// document operations the program asks for. It runs in a world of its own:
// the story's scripts are switched off and never see it.
(function () {
  'use strict';
  if (window.qvEditor) return;

  var bridge = null;
  var dirty = false;
  var observer = null;
  var table = null;      // the table of the last tableInfo, for applySteps
  var hoverTarget = null;
  // When the steps of a load were done (wall-clock milliseconds), for the
  // program's measurements.
  var marks = [];
  function mark(name) {
    marks.push([name, performance.timeOrigin + performance.now()]);
  }

  var STATE_COMMANDS = ['bold', 'italic', 'underline', 'justifyLeft', 'justifyCenter', 'justifyRight',
                        'justifyFull', 'insertUnorderedList', 'indent', 'outdent', 'delete', 'cut', 'copy',
                        'undo', 'redo', 'selectAll', 'createLink'];
  var VALUE_COMMANDS = ['fontName', 'fontSize', 'foreColor', 'backColor'];

  function list(nodes) { return Array.prototype.slice.call(nodes); }
  // The links (A and AREA with an address) and then the pictures, in
  // document order: the order the program's element lists use.
  function addressed(root) {
    return list(root.querySelectorAll('a[href], area[href]')).concat(list(root.querySelectorAll('img')));
  }
  function elements(root) {
    return addressed(root).map(function (e) {
      if (e.tagName === 'IMG') return {kind: 2, address: e.getAttribute('src') || '', alt: e.getAttribute('alt') || ''};
      return {kind: e.tagName === 'AREA' ? 1 : 0, address: e.getAttribute('href') || '', alt: ''};
    });
  }
  // A list of elements as the program and the page pass it: each different
  // element once (a big story links the same few files thousands of times)
  // and the list as indexes into those.
  function pack(items) {
    var seen = new Map();
    var out = {items: [], order: []};
    items.forEach(function (item) {
      var entry = [item.kind, item.address, item.alt];
      var key = JSON.stringify(entry);
      var at = seen.get(key);
      if (at === undefined) {
        at = out.items.length;
        seen.set(key, at);
        out.items.push(entry);
      }
      out.order.push(at);
    });
    return JSON.stringify(out);
  }
  function unpack(json) {
    var packed = JSON.parse(json);
    return packed.order.map(function (i) {
      var entry = packed.items[i];
      return {kind: entry[0], address: entry[1], alt: entry[2]};
    });
  }
  // Writes the addresses (and pictures' texts) back; only what differs is
  // touched. False when the document no longer has the same elements.
  function setElements(root, items) {
    var nodes = addressed(root);
    if (nodes.length !== items.length) return false;
    items.forEach(function (item, i) {
      var e = nodes[i];
      var name = e.tagName === 'IMG' ? 'src' : 'href';
      if ((e.getAttribute(name) || '') !== item.address) e.setAttribute(name, item.address);
      if (e.tagName === 'IMG' && (e.getAttribute('alt') || '') !== item.alt) e.setAttribute('alt', item.alt);
    });
    return true;
  }

  // Nothing but blanks in the element (its text is not serialized to find
  // out: a big story's body would be written out whole).
  function blank(e) {
    for (var n = e.firstChild; n; n = n.nextSibling) {
      if (n.nodeType !== 3 || !/^[^\S\u00a0]*$/.test(n.data)) return false;
    }
    return true;
  }

  function markDirty() {
    if (dirty) return;
    dirty = true;
    if (bridge) bridge.changed();
  }
  function clean() {
    if (observer) observer.takeRecords();
    dirty = false;
  }

  function selectedElement() {
    var selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    var node = selection.getRangeAt(0).commonAncestorContainer;
    return node.nodeType === 1 ? node : node.parentElement;
  }
  // The cell holding the selection; none when a whole row or table is
  // selected.
  function currentCell() {
    var e = selectedElement();
    if (!e || /^(TR|TBODY|THEAD|TFOOT|TABLE)$/.test(e.tagName)) return null;
    return e.closest('td, th');
  }

  var statePending = false;
  function state() {
    var s = {enabled: {}, latched: {}, values: {}};
    STATE_COMMANDS.forEach(function (name) {
      try {
        s.enabled[name] = document.queryCommandEnabled(name);
        s.latched[name] = document.queryCommandState(name);
      } catch (e) {
        s.enabled[name] = false;
        s.latched[name] = false;
      }
    });
    VALUE_COMMANDS.forEach(function (name) {
      try { s.values[name] = String(document.queryCommandValue(name)); } catch (e) { s.values[name] = ''; }
    });
    s.cell = currentCell() !== null;
    s.body = !!document.body;
    s.bgcolor = document.body ? (document.body.getAttribute('bgcolor') || '') : '';
    return s;
  }
  function pushState() {
    if (statePending || !bridge) return;
    statePending = true;
    // Once the current event is through; timers never fire here, since the
    // page's scripts are switched off.
    Promise.resolve().then(function () {
      statePending = false;
      bridge.state(JSON.stringify(state()));
    });
  }

  function hoverOf(target) {
    if (!target || target.nodeType !== 1) return null;
    var link = target.closest('a[href]');
    if (link) return {element: link, address: link.getAttribute('href'), alt: ''};
    if (target.tagName === 'IMG' && target.getAttribute('src'))
      return {element: target, address: target.getAttribute('src'), alt: target.getAttribute('alt') || ''};
    return null;
  }

  function listen() {
    document.addEventListener('selectionchange', pushState);
    document.addEventListener('keyup', pushState, true);
    document.addEventListener('mouseup', pushState, true);
    document.addEventListener('mouseover', function (ev) {
      var h = hoverOf(ev.target);
      var element = h ? h.element : null;
      if (element === hoverTarget) return;
      hoverTarget = element;
      bridge.hover(h ? h.address : '', h ? h.alt : '');
    }, true);
    document.addEventListener('mouseout', function (ev) {
      // Out of the page altogether.
      if (ev.relatedTarget !== null || hoverTarget === null) return;
      hoverTarget = null;
      bridge.hover('', '');
    }, true);
    document.addEventListener('dblclick', function (ev) {
      var t = ev.target;
      if (!t || t.nodeType !== 1) return;
      var link = t.closest('a[href]');
      if (link) bridge.doubleClick(link.getAttribute('href'), link.innerText || '', false);
      else if (t.tagName === 'IMG' && t.getAttribute('src')) bridge.doubleClick(t.getAttribute('src'), '', true);
    }, true);
    document.addEventListener('dragstart', function () { bridge.drag(true); }, true);
    document.addEventListener('dragend', function () { bridge.drag(false); }, true);
    observer = new MutationObserver(markDirty);
    observer.observe(document.documentElement,
                     {subtree: true, childList: true, attributes: true, characterData: true});
  }

  function cellsOf(t) {
    return list(t.rows).map(function (r) {
      return list(r.cells).map(function (c) {
        // A row span of 0 reaches the end of its section: a span all the same.
        return {colSpan: c.colSpan, rowSpan: c.rowSpan === 0 ? 2 : c.rowSpan, html: c.innerHTML};
      });
    });
  }

  window.qvEditor = {
    designMode: function () {
      return document.designMode;
    },
    elements: function () {
      return pack(elements(document));
    },
    setElements: function (json) {
      return setElements(document, unpack(json));
    },
    // The document's text; with items, the addresses and texts of a copy
    // replaced by them first (the document itself stays as it is).
    html: function (json) {
      var root = json ? document.documentElement.cloneNode(true) : document.documentElement;
      if (json && !setElements(root, unpack(json))) return '';
      var text = root.outerHTML;
      if (document.doctype) text = new XMLSerializer().serializeToString(document.doctype) + '\n' + text;
      return text;
    },
    clean: clean,
    isDirty: function () {
      return dirty;
    },
    // Empty: no text, no picture and no style sheet link.
    isEmpty: function () {
      var body = document.body;
      return !body || (body.innerText.trim() === '' && !document.querySelector('img, link'));
    },
    exec: function (name, value) {
      var done = document.execCommand(name, false, value === undefined ? null : value);
      pushState();
      return done;
    },
    insertHtml: function (html) {
      var done = document.execCommand('insertHTML', false, html);
      pushState();
      return done;
    },
    // A new table takes the caret to its first cell, where its typing starts.
    insertTable: function (html) {
      var before = list(document.querySelectorAll('table'));
      var done = document.execCommand('insertHTML', false, html);
      var made = list(document.querySelectorAll('table')).filter(function (t) { return before.indexOf(t) < 0; })[0];
      var cell = made ? made.querySelector('td') : null;
      if (done && cell) {
        var range = document.createRange();
        range.selectNodeContents(cell.firstElementChild || cell);
        range.collapse(true);
        var selection = document.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
      }
      pushState();
      return done;
    },
    // A new picture shows 260 pixels wide until the user sizes it.
    insertPicture: function (address) {
      var img = document.createElement('img');
      img.setAttribute('src', address);
      img.setAttribute('style', 'width: 260px');
      return document.execCommand('insertHTML', false, img.outerHTML);
    },
    // A link on the selection, or the name as its text where nothing is selected.
    insertLink: function (address, name) {
      var selection = document.getSelection();
      if (selection && selection.rangeCount && !selection.isCollapsed) {
        return document.execCommand('createLink', false, address);
      }
      var a = document.createElement('a');
      a.setAttribute('href', address);
      a.textContent = name;
      return document.execCommand('insertHTML', false, a.outerHTML);
    },
    setBackground: function (color) {
      if (!document.body) document.documentElement.appendChild(document.createElement('body'));
      document.body.setAttribute('bgcolor', color);
      return true;
    },
    state: function () {
      return JSON.stringify(state());
    },
    tableInfo: function () {
      var cell = currentCell();
      table = cell ? cell.closest('table') : null;
      if (!table) return '';
      return JSON.stringify({rows: cellsOf(table), row: cell.parentElement.rowIndex, cell: cell.cellIndex});
    },
    cells: function () {
      return table && table.isConnected ? JSON.stringify(cellsOf(table)) : '';
    },
    // The model's steps, in order, on the table of the last tableInfo.
    applySteps: function (json) {
      var t = table;
      if (!t || !t.isConnected) return false;
      JSON.parse(json).forEach(function (s) {
        var row = t.rows[s.row];
        switch (s.kind) {
          case 'insertRow': t.insertRow(s.row); break;
          case 'deleteRow': t.deleteRow(s.row); break;
          case 'insertCell': row.insertCell(s.cell).innerHTML = s.html; break;
          case 'deleteCell': row.deleteCell(s.cell); break;
          case 'setSpan': row.cells[s.cell].colSpan = s.value; break;
          case 'setHtml': row.cells[s.cell].innerHTML = s.html; break;
          case 'removeTable': t.remove(); break;
        }
      });
      pushState();
      return true;
    },
    tableAttributes: function () {
      var e = selectedElement();
      var t = e ? e.closest('table') : null;
      table = t;
      if (!t) return '';
      return JSON.stringify({border: t.getAttribute('border') || '', borderColor: t.getAttribute('bordercolor') || '',
                             cellPadding: t.getAttribute('cellpadding') || '',
                             cellSpacing: t.getAttribute('cellspacing') || '', bgColor: t.getAttribute('bgcolor') || '',
                             width: t.style.width, height: t.style.height});
    },
    setTableAttributes: function (json) {
      var t = table;
      if (!t || !t.isConnected) return false;
      var change = JSON.parse(json);
      change.attributes.forEach(function (a) { t.setAttribute(a[0].toLowerCase(), a[1]); });
      if (change.width) t.style.width = change.width;
      if (change.height) t.style.height = change.height;
      return true;
    },
    focus: function () {
      if (document.body) document.body.focus();
    },
  };

  // The channel opens while the engine still parses the document, so that
  // the ready notice goes out as soon as the document is there, before the
  // engine lays the page out.
  var channelOpen = false;
  var documentThere = false;
  var readyTold = false;
  function tellReady() {
    if (readyTold || !channelOpen || !documentThere) return;
    readyTold = true;
    listen();
    clean();
    var items = pack(elements(document));
    mark('elements');
    // The load this document belongs to, set by the program for each load.
    bridge.ready(items, typeof qvLoad === 'number' ? qvLoad : 0, JSON.stringify(marks));
    pushState();
  }
  function documentLoaded() {
    mark('parsed');
    document.designMode = 'on';
    if (!document.body) document.documentElement.appendChild(document.createElement('body'));
    if (blank(document.body)) document.body.innerHTML = '<div></div>';
    mark('design mode');
    documentThere = true;
    tellReady();
  }
  function start() {
    mark('document created');
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.bridge;
      mark('channel');
      channelOpen = true;
      tellReady();
    });
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', documentLoaded);
    else documentLoaded();
  }
  start();
})();
