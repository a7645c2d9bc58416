// Draws the table of contents (window.aToc from toc.js) into #toc with the current topic's
// branch open, and on search.html?q=... lists the topics holding every word of the query
// (window.aTl and window.oWl from search.js), ranked by their summed counts.
(function () {
  'use strict';

  function decode(s) {
    // The texts are JavaScript-escaped HTML: %XX and %uXXXX.
    return unescape(s);
  }

  function currentPage() {
    var path = window.location.pathname;
    var name = path.substring(path.lastIndexOf('/') + 1);
    try { name = decodeURIComponent(name); } catch (e) { /* keep it as it is */ }
    return name;
  }

  // The list of a branch; returns whether it holds the current page.
  function drawBranch(entries, parent, page) {
    var ul = document.createElement('ul');
    var holdsCurrent = false;
    for (var i = 0; i < entries.length; i++) {
      var caption = decode(entries[i][0]);
      var address = decode(entries[i][1]);
      var children = entries[i][2];
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.innerHTML = caption; // HTML-encoded by the template
      if (address) a.setAttribute('href', address);
      li.appendChild(a);
      var here = address === page;
      if (here) { li.className = 'current'; }
      if (children.length > 0) {
        var below = drawBranch(children, li, page);
        li.className += (below || here) ? ' open' : ' closed';
        here = here || below;
        a.addEventListener('click', function (ev) {
          var item = ev.currentTarget.parentNode;
          if (!ev.currentTarget.getAttribute('href')) {
            item.classList.toggle('open');
            item.classList.toggle('closed');
          }
        });
      }
      holdsCurrent = holdsCurrent || here;
      ul.appendChild(li);
    }
    parent.appendChild(ul);
    return holdsCurrent;
  }

  function drawToc() {
    var nav = document.getElementById('toc');
    if (!nav || !window.aToc) return;
    drawBranch(window.aToc, nav, currentPage());
  }

  // The words of a text by the index's rules: the same separators (and the no-break
  // space), A to Z lower-cased, words of three code units or more.
  var SEPARATORS = '\u0000\t\n\r !"$\'()*+,-./:;<=>?[]\\^{}\u00a0';
  function words(text) {
    var result = [];
    var word = '';
    for (var i = 0; i <= text.length; i++) {
      var c = i < text.length ? text.charAt(i) : ' ';
      if (SEPARATORS.indexOf(c) >= 0) {
        if (word.length >= 3 && result.indexOf(word) < 0) result.push(word);
        word = '';
      } else {
        var code = c.charCodeAt(0);
        word += (code >= 65 && code <= 90) ? String.fromCharCode(code + 32) : c;
      }
    }
    return result;
  }

  function query() {
    var m = /[?&]q=([^&#]*)/.exec(window.location.search);
    if (!m) return '';
    try { return decodeURIComponent(m[1].replace(/\+/g, ' ')); } catch (e) { return ''; }
  }

  function search() {
    var box = document.getElementById('results');
    if (!box) return;
    var q = query();
    var inputs = document.querySelectorAll('input[name="q"]');
    for (var k = 0; k < inputs.length; k++) inputs[k].value = q;
    var wanted = words(q);
    if (!window.bSearchDataLoaded || wanted.length === 0) {
      box.innerHTML = wanted.length === 0 && q === '' ? '' : '<p class="none">No topics found.</p>';
      return;
    }
    var index = {};
    for (var w = 0; w < window.oWl.length; w += 2) index[window.oWl[w]] = window.oWl[w + 1];
    // Topic number to summed count, kept only for topics holding every word so far.
    var scores = null;
    for (var j = 0; j < wanted.length; j++) {
      var list = Object.prototype.hasOwnProperty.call(index, wanted[j]) ? index[wanted[j]] : [];
      var next = {};
      for (var p = 0; p < list.length; p++) {
        var topic = list[p][0];
        if (scores === null) next[topic] = list[p][1];
        else if (Object.prototype.hasOwnProperty.call(scores, topic)) next[topic] = scores[topic] + list[p][1];
      }
      scores = next;
    }
    var found = Object.keys(scores).map(Number);
    found.sort(function (a, b) { return scores[b] - scores[a] || a - b; });
    if (found.length === 0) {
      box.innerHTML = '<p class="none">No topics found.</p>';
      return;
    }
    var ol = document.createElement('ol');
    for (var f = 0; f < found.length; f++) {
      var entry = window.aTl[found[f]];
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.setAttribute('href', decode(entry[0]));
      a.innerHTML = decode(entry[1]);
      li.appendChild(a);
      ol.appendChild(li);
    }
    box.appendChild(ol);
  }

  document.addEventListener('DOMContentLoaded', function () {
    drawToc();
    search();
  });
})();
