// The reader's side of the site, without a server and without a framework, so that it works
// opened from disk: the tree of contents (window.aToc from toc.js) with the current topic
// marked, the menu button that opens it on narrow screens, the keys (/ to search, arrows
// through the results), the search on search.html?q=... over the index of search-index.js
// (window.aTl, window.oSi; or search.js's window.oWl) with the summaries of summaries.js
// (window.aSm), and the found words marked on a page opened from a result (?highlight=...),
// and the areas of image maps following the size their pictures are shown at.
(function () {
  'use strict';

  function decode(s) {
    // The texts of toc.js, search.js and summaries.js are JavaScript-escaped: %XX and %uXXXX.
    return unescape(s);
  }

  function htmlToText(s) {
    var t = document.createElement('textarea');
    t.innerHTML = s;
    return t.value;
  }

  function parameter(name) {
    var m = new RegExp('[?&]' + name + '=([^&#]*)').exec(window.location.search);
    if (!m) return '';
    try { return decodeURIComponent(m[1].replace(/\+/g, ' ')); } catch (e) { return ''; }
  }

  // ---- Words ------------------------------------------------------------------------------

  // The index's separators (and the no-break space, which the index splits at too).
  var SEPARATORS = '\u0000\t\n\r !"$\'()*+,-./:;<=>?[]\\^{}\u00a0';
  var MARKS = /[\u0300-\u036f]/g;
  // Scripts written without blanks between words: a run of them in the index is one long
  // word, so what the reader types is looked for inside it.
  var CJK = /[\u2e80-\u2fdf\u3040-\u30ff\u3100-\u31ff\u3400-\u4dbf\u4e00-\u9fff\ua960-\ua97f\uac00-\ud7af\uf900-\ufaff\uff66-\uff9f]|[\ud840-\ud87f][\udc00-\udfff]/;
  // Words too common to tell topics apart: left out of a query that has other words.
  var STOP = {};
  ('a an and are as at be but by for from has have if in into is it its near no not of on or ' +
   'such that the their then there these they this to was were will with').split(' ').forEach(function (w) { STOP[w] = true; });

  // Lower case without accents, so that CAFÉ meets café and Ü meets ü, and ß meets ss; the
  // index itself lower-cases only A to Z.
  function fold(s) {
    s = s.toLowerCase();
    if (/[^\x00-\x7f]/.test(s)) {
      s = s.replace(/\u00df/g, 'ss');
      if (s.normalize) s = s.normalize('NFD').replace(MARKS, '').normalize('NFC');
    }
    return s;
  }

  // English words come to their stem, so that "ledgers" meets "ledger" and "reconciled"
  // meets "reconciling": Porter's algorithm, on folded words of the letters a to z.
  var english = !document.documentElement.lang || /^en\b/i.test(document.documentElement.lang);
  var stem = (function () {
    var step2 = { ational: 'ate', tional: 'tion', enci: 'ence', anci: 'ance', izer: 'ize', abli: 'able', alli: 'al', entli: 'ent',
      eli: 'e', ousli: 'ous', ization: 'ize', ation: 'ate', ator: 'ate', alism: 'al', iveness: 'ive', fulness: 'ful',
      ousness: 'ous', aliti: 'al', iviti: 'ive', biliti: 'ble' };
    var step3 = { icate: 'ic', ative: '', alize: 'al', iciti: 'ic', ical: 'ic', ful: '', ness: '' };
    var c = '[^aeiou]', v = '[aeiouy]', C = c + '[^aeiouy]*', V = v + '[aeiou]*';
    var mGt0 = new RegExp('^(' + C + ')?' + V + C);
    var mEq1 = new RegExp('^(' + C + ')?' + V + C + '(' + V + ')?$');
    var mGt1 = new RegExp('^(' + C + ')?' + V + C + V + C);
    var hasVowel = new RegExp('^(' + C + ')?' + v);
    var cvc = new RegExp('^' + C + v + '[^aeiouwxy]$');
    var letters = /^[a-z]+$/;
    var cache = Object.create(null);
    function run(w) {
      var m, s;
      var y = w.charAt(0) === 'y';
      if (y) w = 'Y' + w.substring(1);
      if ((m = /^(.+?)(ss|i)es$/.exec(w))) w = m[1] + m[2];
      else if ((m = /^(.+?)([^s])s$/.exec(w))) w = m[1] + m[2];
      if ((m = /^(.+?)eed$/.exec(w))) {
        if (mGt0.test(m[1])) w = w.substring(0, w.length - 1);
      } else if ((m = /^(.+?)(ed|ing)$/.exec(w)) && hasVowel.test(m[1])) {
        w = m[1];
        if (/(at|bl|iz)$/.test(w)) w += 'e';
        else if (/([bdfgmnprt])\1$/.test(w)) w = w.substring(0, w.length - 1);
        else if (cvc.test(w)) w += 'e';
      }
      if ((m = /^(.+?)y$/.exec(w)) && hasVowel.test(m[1])) w = m[1] + 'i';
      if ((m = /^(.+?)(ational|tional|enci|anci|izer|abli|alli|entli|eli|ousli|ization|ation|ator|alism|iveness|fulness|ousness|aliti|iviti|biliti)$/.exec(w)) && mGt0.test(m[1]))
        w = m[1] + step2[m[2]];
      if ((m = /^(.+?)(icate|ative|alize|iciti|ical|ful|ness)$/.exec(w)) && mGt0.test(m[1]))
        w = m[1] + step3[m[2]];
      if ((m = /^(.+?)(al|ance|ence|er|ic|able|ible|ant|ement|ment|ent|ou|ism|ate|iti|ous|ive|ize)$/.exec(w))) {
        if (mGt1.test(m[1])) w = m[1];
      } else if ((m = /^(.+?)([st])ion$/.exec(w)) && mGt1.test(s = m[1] + m[2])) {
        w = s;
      }
      if ((m = /^(.+?)e$/.exec(w)) && (mGt1.test(m[1]) || (mEq1.test(m[1]) && !cvc.test(m[1])))) w = m[1];
      if (/ll$/.test(w) && mGt1.test(w)) w = w.substring(0, w.length - 1);
      if (y) w = 'y' + w.substring(1);
      return w;
    }
    return function (w) {
      if (!english || w.length < 3 || !letters.test(w)) return w;
      var s = cache[w];
      if (s === undefined) s = cache[w] = run(w);
      return s;
    };
  })();

  // The words of a text with where they stand: [word, start, end].
  function split(text) {
    var result = [];
    var start = -1;
    for (var i = 0; i <= text.length; i++) {
      var separator = i === text.length || SEPARATORS.indexOf(text.charAt(i)) >= 0;
      if (separator && start >= 0) { result.push([text.substring(start, i), start, i]); start = -1; }
      else if (!separator && start < 0) start = i;
    }
    return result;
  }

  // What a query asks for: each word folded once, with how it meets an index word. Words of
  // three characters and more (and CJK runs) must all be found; they find the words they
  // begin, so "recon" finds "reconciling", and the words of their stem, so "ledgers" finds
  // "ledger". Shorter ones, which the index drops, only rank topics whose title holds them
  // ("Chapter 7"). Stop words count only in a query of nothing else.
  function terms(q) {
    var seen = {};
    var all = [];
    var words = split(fold(q));
    for (var i = 0; i < words.length; i++) {
      var w = words[i][0];
      if (seen[w]) continue;
      seen[w] = true;
      var cjk = CJK.test(w);
      var st = stem(w);
      // What the words of the stem all begin with (see wordsOf): others need no stemming.
      all.push({ word: w, stem: st, start: st.substring(0, Math.max(1, st.length - 1)), cjk: cjk, required: cjk || w.length >= 3,
                 stop: english && !cjk && STOP[w] === true });
    }
    var kept = all.filter(function (t) { return !t.stop; });
    return kept.some(function (t) { return t.required; }) ? kept : all;
  }

  // Where the term stands in a folded word: [start, end], or null.
  function meet(term, word) {
    if (term.cjk) {
      var at = word.indexOf(term.word);
      return at < 0 ? null : [at, at + term.word.length];
    }
    if (word.lastIndexOf(term.word, 0) === 0 || (term.required && word.lastIndexOf(term.start, 0) === 0 && stem(word) === term.stem))
      return [0, word.length];
    return null;
  }

  // ---- The index ----------------------------------------------------------------------------

  var index = null;

  // The digits of search-index.js's numbers: a number's last digit from the first set, the
  // ones before it from the second (values 32 and up here).
  var DIGITS = (function () {
    var d = new Int8Array(128).fill(-1);
    var last = '0123456789abcdefghijklmnopqrstuv', more = 'ABCDEFGHIJKLMNOPQRSTUVWXYZwxyz_$';
    for (var k = 0; k < 32; k++) { d[last.charCodeAt(k)] = k; d[more.charCodeAt(k)] = 32 + k; }
    return d;
  })();

  // The counts of search-index.js, all read at once into one array of topic, count, topic,
  // count..., with where each word's counts start (the words are separated by commas). A
  // number is the gap to the topic before less one, doubled, one more when the count (less
  // 2) follows. One pass over one text while the page is read, so a keystroke decodes
  // nothing and makes no garbage.
  function decodeCounts(s, words) {
    // A number takes a character at least, a topic and its count of 1 one number.
    var out = new Int32Array(2 * s.length);
    var starts = new Int32Array(words + 1);
    var at = 0, word = 0, topic = -1, v = 0, count = false;
    for (var i = 0; i < s.length; i++) {
      var d = DIGITS[s.charCodeAt(i)];
      if (d >= 32) { v = v * 32 + d - 32; continue; }
      if (d < 0) { starts[++word] = at; topic = -1; continue; } // the comma after a word
      v = v * 32 + d;
      if (count) { out[at++] = v + 2; count = false; }
      else { topic += (v >>> 1) + 1; out[at++] = topic; if (v & 1) count = true; else out[at++] = 1; }
      v = 0;
    }
    while (word < words) starts[++word] = at;
    return { counts: out, starts: starts };
  }

  // The index's words folded once per page and sorted, so that the words a term begins are
  // one run found by halving; words that fold alike share their topics. The compact index
  // (window.oSi) comes sorted and is read as two texts, each word's counts decoded when a
  // query first needs them; the array form (window.oWl) is read as it is.
  function loadIndex() {
    if (index) return index;
    var raw, countsOf;
    var c = window.oSi;
    if (c) {
      raw = c.w === '' ? [] : c.w.split(' ');
      var all = decodeCounts(c.c, raw.length);
      countsOf = function (i) { return all.counts.subarray(all.starts[i], all.starts[i + 1]); };
    } else {
      var o = window.oWl || [];
      raw = [];
      for (var i = 0; i + 1 < o.length; i += 2) raw.push(o[i]);
      countsOf = function (i) {
        var l = o[2 * i + 1];
        var out = new Int32Array(2 * l.length);
        for (var p = 0; p < l.length; p++) { out[2 * p] = l[p][0]; out[2 * p + 1] = l[p][1]; }
        return out;
      };
    }
    // Folded at once: only letters beyond ASCII change, and none becomes a blank.
    var joined = c ? c.w : raw.join(' ');
    var folded = /[^\x00-\x7f]/.test(joined) ? fold(joined).split(' ') : raw;
    var n = raw.length;
    var order = new Array(n);
    for (var k = 0; k < n; k++) order[k] = k;
    var sorted = true;
    for (k = 1; k < n && sorted; k++) sorted = folded[k - 1] <= folded[k];
    if (!sorted) order.sort(function (a, b) { return folded[a] < folded[b] ? -1 : folded[a] > folded[b] ? 1 : a - b; });
    var words = [], from = [];
    for (k = 0; k < n; k++) {
      var w = folded[order[k]];
      if (words.length === 0 || words[words.length - 1] !== w) { words.push(w); from.push(k); }
    }
    from.push(n);
    var cjk = [];
    if (CJK.test(joined)) for (var s = 0; s < words.length; s++) if (CJK.test(words[s])) cjk.push(s);
    index = { words: words, from: from, order: order, countsOf: countsOf, lists: new Array(words.length), cjk: cjk };
    // The titles too, while the page is read rather than at the first keystroke.
    loadTitles();
    return index;
  }

  // The counts of a word of the sorted list, of all the index words that fold to it.
  function countsOfWord(k) {
    var list = index.lists[k];
    if (!list) {
      var from = index.from[k], to = index.from[k + 1];
      list = index.countsOf(index.order[from]);
      for (var m = from + 1; m < to; m++) {
        var more = index.countsOf(index.order[m]);
        var both = new Int32Array(list.length + more.length);
        both.set(list);
        both.set(more, list.length);
        list = both;
      }
      index.lists[k] = list;
    }
    return list;
  }

  // The first word at or after the text in the sorted words.
  function lowerBound(text) {
    var lo = 0, hi = index.words.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (index.words[mid] < text) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The index words a term meets. Porter's stem keeps the word's beginning but for its last
  // letter ("happi" of "happy"), so the words of a stem are among those that begin like it.
  function wordsOf(term) {
    var found = [];
    if (term.cjk) {
      for (var c = 0; c < index.cjk.length; c++)
        if (index.words[index.cjk[c]].indexOf(term.word) >= 0) found.push(index.cjk[c]);
      return found;
    }
    var k;
    for (k = lowerBound(term.word); k < index.words.length && index.words[k].lastIndexOf(term.word, 0) === 0; k++) found.push(k);
    if (english) {
      var start = term.start;
      for (k = lowerBound(start); k < index.words.length && index.words[k].lastIndexOf(start, 0) === 0; k++) {
        var w = index.words[k];
        if (stem(w) === term.stem && w.lastIndexOf(term.word, 0) !== 0) found.push(k);
      }
    }
    return found;
  }

  // The titles' words, each folded word once with the topics whose title holds it: a term
  // is met against each title word once, not once in each topic found.
  function loadTitles() {
    if (index.titleWords) return;
    var at = new Map();
    var words = [], topics = [];
    var list = window.aTl || [];
    for (var t = 0; t < list.length; t++) {
      var title = decode(list[t][1]);
      var parts = split(fold(title.indexOf('&') < 0 ? title : htmlToText(title)));
      for (var p = 0; p < parts.length; p++) {
        var w = parts[p][0];
        var k = at.get(w);
        if (k === undefined) { at.set(w, k = words.length); words.push(w); topics.push([]); }
        var holders = topics[k];
        if (holders[holders.length - 1] !== t) holders.push(t);
      }
    }
    index.titleWords = words;
    index.titleTopics = topics;
  }

  // The topics holding every required term, best first: those whose title holds more of
  // the query's words, then by the summed counts of the words found, then in reading order.
  function find(q) {
    var wanted = terms(q);
    var required = wanted.filter(function (t) { return t.required; });
    if (required.length === 0 || !window.bSearchDataLoaded) return [];
    loadIndex();
    // Per topic number: the terms met so far and the summed counts; the topics the first
    // term met, in the order met.
    var n = window.aTl.length;
    if (!index.met || index.met.length < n) {
      index.met = new Int32Array(n);
      index.score = new Float64Array(n);
      index.inTitle = new Int32Array(n);
      index.titleTerm = new Int32Array(n);
    }
    var met = index.met, score = index.score, inTitle = index.inTitle, titleTerm = index.titleTerm, touched = [];
    for (var r = 0; r < required.length; r++) {
      var matched = wordsOf(required[r]);
      for (var m = 0; m < matched.length; m++) {
        var list = countsOfWord(matched[m]);
        for (var p = 0; p + 1 < list.length; p += 2) {
          var topic = list[p];
          if (topic >= n || topic < 0) continue;
          if (met[topic] === r) {
            met[topic] = r + 1;
            if (r === 0) touched.push(topic);
          } else if (met[topic] !== r + 1) continue;
          score[topic] += list[p + 1];
        }
      }
    }
    var found = new Int32Array(touched.length);
    var count = 0;
    for (var k = 0; k < touched.length; k++) if (met[touched[k]] === required.length && window.aTl[touched[k]]) found[count++] = touched[k];
    found = found.subarray(0, count);
    if (count > 0) {
      loadTitles();
      for (var w = 0; w < wanted.length; w++)
        for (var x = 0; x < index.titleWords.length; x++) {
          if (meet(wanted[w], index.titleWords[x]) === null) continue;
          // Once per term in a title whichever of its words meet it.
          var holders = index.titleTopics[x];
          for (var h = 0; h < holders.length; h++) {
            var ht = holders[h];
            if (met[ht] === required.length && titleTerm[ht] !== w + 1) { titleTerm[ht] = w + 1; inTitle[ht]++; }
          }
        }
    }
    var result = ranked(found, score, inTitle, n, wanted.length);
    for (k = 0; k < touched.length; k++) { met[touched[k]] = 0; score[touched[k]] = 0; inTitle[touched[k]] = 0; titleTerm[touched[k]] = 0; }
    return result;
  }

  // The topics found in the order of find: one number for each (its title's terms, then its
  // score, then its place, in one key) sorted as numbers, which takes a large site's
  // thousands of topics a millisecond or two where a comparison function takes tens. The
  // loops are plain: the first keystroke runs them before the engine has compiled them.
  function ranked(found, score, inTitle, n, terms) {
    var count = found.length, most = 0, k, t;
    for (k = 0; k < count; k++) if (score[found[k]] > most) most = score[found[k]];
    var scale = (most + 1) * n;
    var room = (terms + 1) * scale;
    var keys = most !== Math.floor(most) ? null : room <= 4294967296 ? new Uint32Array(count) : room <= 9007199254740992 ? new Float64Array(count) : null;
    if (keys) {
      for (k = 0; k < count; k++) { t = found[k]; keys[k] = inTitle[t] * scale + score[t] * n + (n - 1 - t); }
      keys.sort();
      for (k = 0; k < count; k++) found[count - 1 - k] = n - 1 - keys[k] % n;
    } else {
      found.sort(function (a, b) { return inTitle[b] - inTitle[a] || score[b] - score[a] || a - b; });
    }
    var result = new Array(count);
    for (k = 0; k < count; k++) { t = found[k]; result[k] = { topic: t, score: score[t], title: inTitle[t] }; }
    return result;
  }

  // ---- Marking ----------------------------------------------------------------------------

  // The text as nodes, the words the terms meet inside <mark>; null when none is met.
  function marked(text, wanted) {
    var words = split(text);
    var fragment = null;
    var done = 0;
    for (var i = 0; i < words.length; i++) {
      var original = words[i][0];
      var folded = fold(original);
      for (var t = 0; t < wanted.length; t++) {
        var m = meet(wanted[t], folded);
        if (!m) continue;
        // A word found by its beginning is marked whole, and so is one whose length folding
        // changed (a decomposed accent); a CJK run only where the query stands in it.
        if (!wanted[t].cjk || folded.length !== original.length) m = [0, original.length];
        var from = words[i][1] + m[0];
        var to = words[i][1] + m[1];
        if (!fragment) fragment = document.createDocumentFragment();
        if (from > done) fragment.appendChild(document.createTextNode(text.substring(done, from)));
        var mark = document.createElement('mark');
        mark.textContent = text.substring(from, to);
        fragment.appendChild(mark);
        done = to;
        break;
      }
    }
    if (fragment && done < text.length) fragment.appendChild(document.createTextNode(text.substring(done)));
    return fragment;
  }

  // The words of ?highlight= marked in the topic, the first of them scrolled to.
  function highlight() {
    var q = parameter('highlight');
    var topic = document.querySelector('main');
    if (!q || !topic) return;
    var wanted = terms(q);
    if (wanted.length === 0) return;
    var walker = document.createTreeWalker(topic, NodeFilter.SHOW_TEXT, null);
    var nodes = [];
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      var parent = n.parentNode.nodeName;
      if (parent !== 'SCRIPT' && parent !== 'STYLE' && parent !== 'MARK') nodes.push(n);
    }
    var first = null;
    for (var i = 0; i < nodes.length; i++) {
      var f = marked(nodes[i].nodeValue, wanted);
      if (!f) continue;
      if (!first) first = f.querySelector('mark');
      nodes[i].parentNode.replaceChild(f, nodes[i]);
    }
    if (first && first.scrollIntoView) first.scrollIntoView({ block: 'center' });
  }

  // ---- The search page ----------------------------------------------------------------------

  function isAddress(s) { return /^[a-z][a-z0-9+.-]*:/i.test(s); }

  function showResults(q) {
    var box = document.getElementById('results');
    if (!box) return;
    box.textContent = '';
    drawings++;
    if (q.replace(/\s+/g, '') === '') return;
    var wanted = terms(q);
    var found = find(q);
    if (found.length === 0) {
      // A word of one or two letters is not in the index: the reader is still typing.
      var none = document.createElement('p');
      none.className = 'none';
      none.textContent = wanted.some(function (t) { return t.required; }) ? 'No topics found.' : 'Type at least three letters to search.';
      box.appendChild(none);
      return;
    }
    var count = document.createElement('p');
    count.className = 'count';
    count.textContent = found.length === 1 ? '1 topic found.' : found.length + ' topics found.';
    box.appendChild(count);
    var ol = document.createElement('ol');
    ol.className = 'results';
    box.appendChild(ol);
    // The first screens of results at once, the rest in batches while the reader looks:
    // thousands of summaries drawn in one go would hold up the next keystroke.
    var drawn = 0;
    var drawing = ++drawings;
    function draw(upTo) {
      var part = document.createDocumentFragment();
      for (; drawn < upTo && drawn < found.length; drawn++) part.appendChild(resultItem(found[drawn], q, wanted));
      ol.appendChild(part);
      if (drawn < found.length) setTimeout(function () { if (drawing === drawings) draw(drawn + 500); }, 0);
    }
    draw(100);
  }

  var drawings = 0;

  function resultItem(hit, q, wanted) {
    var entry = window.aTl[hit.topic];
    var address = decode(entry[0]);
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.setAttribute('href', isAddress(address) ? address : address + '?highlight=' + encodeURIComponent(q));
    a.innerHTML = decode(entry[1]); // HTML-encoded by the index
    li.appendChild(a);
    var summary = window.aSm && window.aSm[hit.topic];
    if (summary) {
      var p = document.createElement('p');
      p.className = 'summary';
      var text = decode(summary);
      p.appendChild(marked(text, wanted) || document.createTextNode(text));
      li.appendChild(p);
    }
    return li;
  }

  function searchPage() {
    var box = document.getElementById('results');
    if (!box) return;
    var q = parameter('q');
    var inputs = document.querySelectorAll('input[name="q"]');
    for (var k = 0; k < inputs.length; k++) {
      inputs[k].value = q;
      // The results follow the typing; the address keeps the query for the back button.
      inputs[k].addEventListener('input', function (ev) {
        var typed = ev.target.value;
        showResults(typed);
        try { window.history.replaceState(null, '', '?q=' + encodeURIComponent(typed)); } catch (e) { /* a file: address may refuse */ }
      });
    }
    showResults(q);
  }

  // ---- Tree and menu ------------------------------------------------------------------------

  function currentPage() {
    var path = window.location.pathname;
    var name = path.substring(path.lastIndexOf('/') + 1);
    try { name = decodeURIComponent(name); } catch (e) { /* keep it as it is */ }
    return name;
  }

  function toggle(item) {
    var open = !item.classList.contains('open');
    if (open && item.mlrChildren) {
      drawBranch(item.mlrChildren, item, currentPage());
      item.mlrChildren = null;
    }
    item.classList.toggle('open', open);
    item.classList.toggle('closed', !open);
    var twisty = item.querySelector('.twisty');
    if (twisty) twisty.setAttribute('aria-expanded', open ? 'true' : 'false');
  }

  // Whether a branch holds the page, read from the data alone.
  function holds(entries, page) {
    for (var i = 0; i < entries.length; i++)
      if (decode(entries[i][1]) === page || holds(entries[i][2], page)) return true;
    return false;
  }

  // The list of a branch; returns whether it holds the current page. A closed branch's
  // list is drawn when it is first opened: a tree of thousands of topics would otherwise
  // be built whole before the page shows.
  function drawBranch(entries, parent, page) {
    var ul = document.createElement('ul');
    var holdsCurrent = false;
    for (var i = 0; i < entries.length; i++) {
      var address = decode(entries[i][1]);
      var children = entries[i][2];
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.innerHTML = decode(entries[i][0]); // HTML-encoded by the template
      if (address) a.setAttribute('href', address);
      var here = address !== '' && address === page;
      if (here) { li.className = 'current'; a.setAttribute('aria-current', 'page'); }
      if (children.length > 0) {
        var twisty = document.createElement('button');
        twisty.type = 'button';
        twisty.className = 'twisty';
        twisty.setAttribute('aria-label', 'Open or close');
        twisty.addEventListener('click', function (ev) { toggle(ev.currentTarget.parentNode); });
        li.appendChild(twisty);
        li.appendChild(a);
        var below = holds(children, page);
        var open = below || here;
        if (open) drawBranch(children, li, page);
        else li.mlrChildren = children;
        li.className += open ? ' open' : ' closed';
        twisty.setAttribute('aria-expanded', open ? 'true' : 'false');
        here = here || below;
        if (!address) a.addEventListener('click', function (ev) { toggle(ev.currentTarget.parentNode); });
      } else {
        li.appendChild(a);
      }
      holdsCurrent = holdsCurrent || here;
      ul.appendChild(li);
    }
    parent.appendChild(ul);
    return holdsCurrent;
  }

  // The current topic in view inside the pane, a third down, whatever the page's scroll.
  function revealCurrent() {
    var nav = document.getElementById('toc');
    var current = nav && nav.querySelector('li.current > a');
    if (!current || nav.clientHeight === 0) return;
    var top = current.getBoundingClientRect().top - nav.getBoundingClientRect().top + nav.scrollTop;
    if (top < nav.scrollTop || top > nav.scrollTop + nav.clientHeight - current.offsetHeight)
      nav.scrollTop = Math.max(0, top - nav.clientHeight / 3);
  }

  function drawToc() {
    var nav = document.getElementById('toc');
    if (!nav || !window.aToc) return;
    drawBranch(window.aToc, nav, currentPage());
    revealCurrent();
  }

  function setMenu(open) {
    var button = document.querySelector('button.menu');
    document.body.classList.toggle('toc-open', open);
    if (button) button.setAttribute('aria-expanded', open ? 'true' : 'false');
    if (open) revealCurrent();
  }

  function menu() {
    var button = document.querySelector('button.menu');
    if (!button) return;
    button.addEventListener('click', function () { setMenu(!document.body.classList.contains('toc-open')); });
    var scrim = document.createElement('div');
    scrim.className = 'scrim';
    scrim.addEventListener('click', function () { setMenu(false); });
    document.body.appendChild(scrim);
  }

  // ---- Image maps ---------------------------------------------------------------------------

  // An image map's areas are written in the picture's own pixels; a picture the column
  // narrows would leave them where the wide one had them, so they follow its shown size.
  function scaleMaps() {
    var pictures = document.querySelectorAll('img[usemap]');
    for (var i = 0; i < pictures.length; i++) {
      var img = pictures[i];
      var name = img.getAttribute('usemap').replace(/^#/, '');
      var map = null;
      var maps = document.getElementsByTagName('map');
      for (var m = 0; m < maps.length && !map; m++) if (maps[m].getAttribute('name') === name) map = maps[m];
      var width = Number(img.getAttribute('width')) || img.naturalWidth;
      var height = Number(img.getAttribute('height')) || img.naturalHeight;
      if (!map || !width || !height || img.clientWidth === 0) continue;
      var sx = img.clientWidth / width, sy = img.clientHeight / height;
      var areas = map.getElementsByTagName('area');
      for (var a = 0; a < areas.length; a++) {
        var area = areas[a];
        var own = area.getAttribute('data-coords');
        if (own === null) { own = area.getAttribute('coords') || ''; area.setAttribute('data-coords', own); }
        var circle = (area.getAttribute('shape') || '').toLowerCase().lastIndexOf('circ', 0) === 0;
        area.setAttribute('coords', own.split(',').map(function (n, k) {
          var scale = circle && k === 2 ? Math.min(sx, sy) : k % 2 === 0 ? sx : sy;
          return String(Math.round(Number(n) * scale));
        }).join(','));
      }
    }
  }

  function maps() {
    if (!document.querySelector('img[usemap]')) return;
    scaleMaps();
    window.addEventListener('load', scaleMaps);
    if (window.ResizeObserver) {
      var watch = new ResizeObserver(scaleMaps);
      [].forEach.call(document.querySelectorAll('img[usemap]'), function (img) { watch.observe(img); });
    } else {
      window.addEventListener('resize', scaleMaps);
    }
  }

  // ---- Keys -----------------------------------------------------------------------------

  function isField(el) {
    var n = el && el.nodeName;
    return n === 'INPUT' || n === 'TEXTAREA' || n === 'SELECT' || (el && el.isContentEditable);
  }

  function keys() {
    document.addEventListener('keydown', function (ev) {
      if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
      var input = document.querySelector('header.site input[name="q"]');
      if (ev.key === '/' && !isField(ev.target) && input) {
        ev.preventDefault();
        input.focus();
        input.select();
      } else if (ev.key === 'Escape' && document.body.classList.contains('toc-open')) {
        setMenu(false);
      } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
        // From the search box into the results and through them; Enter opens the one
        // that has the focus, as on any link.
        var links = Array.prototype.slice.call(document.querySelectorAll('#results ol.results > li > a'));
        if (links.length === 0) return;
        var at = links.indexOf(ev.target);
        if (at < 0 && ev.target !== input) return;
        ev.preventDefault();
        var next = ev.key === 'ArrowDown' ? (at < 0 ? 0 : Math.min(at + 1, links.length - 1)) : at - 1;
        if (next < 0) { if (input) input.focus(); }
        else links[next].focus();
      }
    });
  }

  // Exposed for the pages' own checks and for scripts of a template built on this one.
  window.mlrHelp = { find: find, fold: fold, terms: terms };

  document.addEventListener('DOMContentLoaded', function () {
    drawToc();
    menu();
    maps();
    keys();
    searchPage();
    highlight();
  });
})();
