# The web build's game: the assets and the font packed beside the code (skydive.data, loaded into
# /assets before main runs) and the module started by the page's own loader, which
# passes the query string as the command line (web/skydive-page.js).
target_link_options(skydive PRIVATE
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
  # The text's font, where the desktop finds it (Debian's fonts-dejavu-core).
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  -sMODULARIZE=0 -sINVOKE_RUN=1 -sEXIT_RUNTIME=0)
set_property(TARGET skydive APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/assets)
