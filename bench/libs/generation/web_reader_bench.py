#!/usr/bin/python3
"""Benchmark (not a test): a built web site as its reader meets it, in headless Chromium.

    web_reader_bench.py SITE_FOLDER [TOPIC_PAGE] [PREFIX ...]

SITE_FOLDER is a Web build (bench_html with MLR_BENCH_KEEP=1 leaves one of 10,000 topics);
the site is copied aside and a probe put into its search page and one topic page. Prints:
the search page's time from navigation to the first answer (the index read), the time of
one keystroke (typing a 3-letter prefix, the first results drawn), the topic page's first
contentful paint (when Chromium reports one) and the end of its start-up scripts, and the
bytes the search page loads (its page, the scripts it ran and its styles).
Run it with the help.js of another build copied over the site's for a before/after.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

site = sys.argv[1]
topic = sys.argv[2] if len(sys.argv) > 2 else None
prefixes = sys.argv[3:] or ['bra', 'zen', 'ulq', 'dor', 'top']

work = tempfile.mkdtemp(prefix='web-reader-bench-')
copy = os.path.join(work, 'site')
shutil.copytree(site, copy)
if topic is None:
    topic = sorted(f for f in os.listdir(copy) if f.endswith('.html') and f not in ('search.html', 'keywords.html', 'index.html'))[len(os.listdir(copy)) // 3]

SEARCH_PROBE = r"""<script>
window.addEventListener('load', function () {
  var r = {};
  var t0 = performance.now();
  window.mlrHelp.find('zzzzqq');
  r.ready = performance.now();
  r.firstFind = r.ready - t0;
  var input = document.querySelector('header.site input[name="q"]');
  r.keys = [];
  PREFIXES.forEach(function (q) {
    var s = performance.now();
    input.value = q;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    var listed = document.querySelectorAll('#results ol.results > li').length;
    document.body.offsetHeight; // the layout of what was drawn
    r.keys.push([q, performance.now() - s, listed]);
  });
  // The scripts the page ran (one another wrote in included), as their tags name them.
  r.scripts = [].map.call(document.scripts, function (s) { return s.getAttribute('src'); }).filter(Boolean);
  document.title = 'PROBE' + JSON.stringify(r);
});
</script>
""".replace('PREFIXES', json.dumps(prefixes))

TOPIC_PROBE = r"""<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var p = performance.getEntriesByName('first-contentful-paint')[0];
    var nav = performance.getEntriesByType('navigation')[0];
    document.title = 'PROBE' + JSON.stringify({ fcp: p ? p.startTime : -1, ready: nav ? nav.domContentLoadedEventEnd : -1,
      load: nav ? nav.loadEventStart : -1 });
  }, 300);
});
</script>
"""


def probe(page, text, budget):
    path = os.path.join(copy, page)
    html = open(path, encoding='utf-8').read()
    open(path, 'w', encoding='utf-8').write(html.replace('</body>', text + '</body>'))
    runs = []
    for _ in range(3):
        out = subprocess.run(['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--allow-file-access-from-files',
                              '--window-size=1280,900', '--dump-dom', 'file://' + path] + budget,
                             capture_output=True, text=True, timeout=300).stdout
        m = re.search(r'<title>PROBE(.*?)</title>', out, re.S)
        runs.append(json.loads(m.group(1).replace('&amp;', '&').replace('&lt;', '<').replace('&gt;', '>').replace('&quot;', '"')) if m else None)
    return runs


# The page and the files its tags load; a page's script may load more (resource timing
# lists none for files): those are named in SCRIPT_LOADS, file names the page's scripts
# load by themselves, given by the environment. Scripts the probe saw run (aScripts) stand
# for the page's script tags, so a tag only written in a script's text is not counted.
def size(page, aScripts=None):
    html = open(os.path.join(copy, page), encoding='utf-8').read()
    tags = re.findall(r'<link[^>]* href="([^"]+)"', html) + (aScripts if aScripts is not None else re.findall(r'<script[^>]* src="([^"]+)"', html))
    names = [page] + tags + os.environ.get('SCRIPT_LOADS', '').split()
    return sum(os.path.getsize(os.path.join(copy, n)) for n in names if n and os.path.isfile(os.path.join(copy, n))), names


search = probe('search.html', SEARCH_PROBE, [])
page = probe(topic, TOPIC_PROBE, ['--virtual-time-budget=2000'])
best = lambda key, runs: min(r[key] for r in runs if r)
print('site: %s' % site)
print('search page ready (navigation to first answer): %.0f ms (first find %.0f ms)' % (best('ready', search), min(r['firstFind'] for r in search if r)))
for k in range(len(prefixes)):
    times = [r['keys'][k][1] for r in search if r]
    print('keystroke "%s": %.1f ms, %d topics listed' % (prefixes[k], min(times), search[0]['keys'][k][2]))
total, names = size('search.html', next((r['scripts'] for r in search if r and 'scripts' in r), None))
print('bytes loaded by the search page: %d (%s)' % (total, ', '.join(n for n in names if n)))
total, names = size(topic)
print('topic page %s: first contentful paint %.0f ms, its scripts done (DOMContentLoaded handlers, the tree drawn) %.0f ms, '
      'load %.0f ms, bytes %d (%s)' % (topic, best('fcp', page), best('ready', page), best('load', page), total, ', '.join(n for n in names if n)))
shutil.rmtree(work)
