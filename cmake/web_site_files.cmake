# The browser build's site, file by file, named once for the build that
# copies them (cmake/web.cmake) and for the script that gives the site its
# version (scripts/stamp-web-site.cmake).

# What the page fetches with its download bar (download.js), in this order.
set(PIYO_SITE_DOWNLOADED piyorakku.js piyorakku.wasm piyorakku.data)
# The page itself (index.html) and the service worker are templates the
# build's version is written into. The page's style (page.css), its script
# (page.js) and the download's script (download.js) are written into the
# page: it paints with no request of its own, and the large files are asked
# for once it has.
set(PIYO_SITE_TEMPLATES index.html service-worker.js download.js page.css page.js)
# What the browser asks for by the names the page and the manifest give.
set(PIYO_SITE_PLAIN_FILES manifest.webmanifest icons/piyorakku-32.png icons/piyorakku-192.png
    icons/piyorakku-512.png)
