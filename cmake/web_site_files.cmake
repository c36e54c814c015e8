# The browser build's site, file by file, named once for the build that
# copies them (cmake/web.cmake) and for the script that gives the site its
# version (scripts/stamp-web-site.cmake).

# What the page fetches with its download bar (download.js), in this order.
set(PIYO_SITE_DOWNLOADED piyorakku.js piyorakku.wasm piyorakku.data)
# The page's own files from web/, which it names with the build's version
# (so that a page only ever meets its own build's files). The page itself
# (index.html) and the service worker are templates the version is written
# into, and the download's script (download.js) is written into the page.
set(PIYO_SITE_PAGE_FILES page.css page.js)
set(PIYO_SITE_TEMPLATES index.html service-worker.js download.js)
# What the browser asks for by the names the page and the manifest give.
set(PIYO_SITE_PLAIN_FILES manifest.webmanifest icons/piyorakku-32.png icons/piyorakku-192.png
    icons/piyorakku-512.png)
