# The browser build (make web) played in headless Chromium through
# chromedriver and Selenium, checked against this build's headless driver
# (about 3 minutes). Skipped (77) when the site or the browser is missing;
# `make test` builds the site first. Not in the sanitizer build: the browser
# test checks the site, which that build does not make.
if(NOT PIYO_SANITIZE)
  set(PIYO_WEB_SITE ${CMAKE_SOURCE_DIR}/build-web/site CACHE PATH "The browser build's site for the browser test")
  add_test(NAME web_browser
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/browser_test.py
                   --site ${PIYO_WEB_SITE} --native ${CMAKE_BINARY_DIR})
  set_tests_properties(web_browser PROPERTIES TIMEOUT 420 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()
