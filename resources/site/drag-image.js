/* The chart of the index page. The chart is cut into nRow x nCol tiles of
   imgWidth x imgHeight pixels ("<dirFiles>/_/_i/_im/_img-<row>-<column>.jpg");
   the tiles near the window "chart-window" are shown in it, and the visitor
   drags the chart with the mouse over the layer "dragging-section". Tiles
   that leave the window's neighbourhood are dropped and those that enter it
   are added, so a chart of any size costs only what the window shows. */
var DragImage = (function (dom) {
  // Tiles are kept this far around the window, so none appears late.
  var MARGIN = 200;
  var leftBound = 0, topBound = 0, rightBound = 0, bottomBound = 0;
  var win = null, layer = null;
  var dragging = false, lastX = 0, lastY = 0;
  // A tile's place in the window less its place in the chart: the same for
  // every tile, since they move together.
  var offsetX = 0, offsetY = 0;

  function computeBounds() {
    leftBound = -Math.floor(nCol / 2) * imgWidth;
    topBound = -Math.floor(nRow / 2) * imgHeight;
    rightBound = (nCol - Math.floor(nCol / 2)) * imgWidth;
    bottomBound = (nRow - Math.floor(nRow / 2)) * imgHeight;
  }

  // The window grown by the margin, in window coordinates.
  function grown() {
    return {left: -MARGIN, top: -MARGIN, right: win.clientWidth + MARGIN, bottom: win.clientHeight + MARGIN};
  }

  function meets(x, y, v) {
    return x < v.right && x + imgWidth > v.left && y < v.bottom && y + imgHeight > v.top;
  }

  function tiles() {
    return dom.byClass(win, 'imageBox');
  }

  // A tile at (x, y) in the window showing the chart at (cx, cy); nothing
  // outside the grid.
  function addImg(x, y, cx, cy) {
    if (cx < leftBound || cx >= rightBound || cy < topBound || cy >= bottomBound) return null;
    var img = document.createElement('img');
    img.className = 'imageBox';
    img.alt = '';
    img.draggable = false;
    dom.setStyles(img, {top: y + 'px', left: x + 'px', width: imgWidth + 'px', height: imgHeight + 'px'});
    img.tile = {x: x, y: y, cx: cx, cy: cy};
    var row = (cy - topBound) / imgHeight + 1;
    var column = (cx - leftBound) / imgWidth + 1;
    img.src = dirFiles + '/_/_i/_im/_img-' + row + '-' + column + '.jpg';
    win.appendChild(img);
    return img;
  }

  // Adds every tile of the grid that meets the grown window and is not
  // shown yet.
  function addMissingBlocks() {
    var v = grown();
    var shown = {};
    tiles().forEach(function (img) {
      shown[img.tile.cx + ',' + img.tile.cy] = true;
    });
    var c0 = Math.max(0, Math.floor((v.left - offsetX - leftBound) / imgWidth));
    var c1 = Math.min(nCol - 1, Math.ceil((v.right - offsetX - leftBound) / imgWidth) - 1);
    var r0 = Math.max(0, Math.floor((v.top - offsetY - topBound) / imgHeight));
    var r1 = Math.min(nRow - 1, Math.ceil((v.bottom - offsetY - topBound) / imgHeight) - 1);
    for (var r = r0; r <= r1; r++) {
      for (var c = c0; c <= c1; c++) {
        var cx = leftBound + c * imgWidth, cy = topBound + r * imgHeight;
        if (!shown[cx + ',' + cy]) addImg(cx + offsetX, cy + offsetY, cx, cy);
      }
    }
  }

  // Moves the chart by dx, dy; nothing when no tile would meet the grown
  // window afterwards. True when it moved.
  function moveBy(dx, dy) {
    var v = grown();
    var left = leftBound + offsetX + dx, top = topBound + offsetY + dy;
    var right = rightBound + offsetX + dx, bottom = bottomBound + offsetY + dy;
    if (!(left < v.right && right > v.left && top < v.bottom && bottom > v.top)) return false;
    offsetX += dx;
    offsetY += dy;
    tiles().forEach(function (img) {
      var t = img.tile;
      t.x += dx;
      t.y += dy;
      if (!meets(t.x, t.y, v)) {
        win.removeChild(img);
        return;
      }
      img.style.left = t.x + 'px';
      img.style.top = t.y + 'px';
    });
    addMissingBlocks();
    return true;
  }

  function stopDragging() {
    dragging = false;
    layer.style.cursor = 'default';
  }

  function start() {
    if (typeof imgWidth === 'undefined' || typeof dirFiles === 'undefined') return;
    win = dom.byId('chart-window');
    layer = dom.byId('dragging-section');
    if (!win || !layer || imgWidth < 1 || imgHeight < 1 || nRow < 1 || nCol < 1) return;
    computeBounds();
    // The middle of the chart first, then what else the window shows.
    for (var r = 0; r < 3; r++) {
      for (var c = 0; c < 3; c++) {
        var x = leftBound + (Math.floor(nCol / 2 - 1) + c) * imgWidth;
        var y = topBound + (Math.floor(nRow / 2 - 1) + r) * imgHeight;
        addImg(x, y, x, y);
      }
    }
    addMissingBlocks();
    dom.on(layer, 'mousedown', function (e) {
      if (e.button !== 0) return;
      dragging = true;
      lastX = e.clientX;
      lastY = e.clientY;
      layer.style.cursor = 'move';
      e.preventDefault();
    });
    dom.on(layer, 'mouseup', stopDragging);
    dom.on(layer, 'mouseenter', stopDragging);
    dom.on(layer, 'mouseleave', stopDragging);
    dom.on(layer, 'mousemove', function (e) {
      if (!dragging) return;
      moveBy(e.clientX - lastX, e.clientY - lastY);
      lastX = e.clientX;
      lastY = e.clientY;
      e.preventDefault();
    });
  }

  dom.ready(start);
  return {
    moveBy: moveBy,
    tiles: tiles,
    offset: function () {
      return {x: offsetX, y: offsetY};
    }
  };
})(SiteDom);
