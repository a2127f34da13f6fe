# The web build's game: the assets packed beside the code (skydive.data, loaded into
# /assets before main runs) and the module started by the page's own loader, which
# passes the query string as the command line (web/skydive-page.js).
target_link_options(skydive PRIVATE
  --preload-file ${PROJECT_SOURCE_DIR}/assets@/assets
  -sMODULARIZE=0 -sINVOKE_RUN=1 -sEXIT_RUNTIME=0)
set_property(TARGET skydive APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/assets)
