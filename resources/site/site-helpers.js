/* The small helpers the chart page's script builds on: elements by id and
   class, styles, events and the moment the page is ready. Our own; no
   library is needed. */
var SiteDom = {
  byId: function (id) {
    return document.getElementById(id);
  },
  byClass: function (parent, name) {
    return Array.prototype.slice.call(parent.getElementsByClassName(name));
  },
  setStyles: function (element, styles) {
    for (var key in styles) {
      if (Object.prototype.hasOwnProperty.call(styles, key)) element.style[key] = styles[key];
    }
  },
  on: function (element, type, handler) {
    element.addEventListener(type, handler, false);
  },
  ready: function (handler) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', handler, false);
    else handler();
  }
};
