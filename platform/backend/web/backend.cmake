# The web back end (emscripten, WebGL 2): the page's canvas, input and sound through
# emscripten's SDL2, the same SDL2_ttf text and SQLite preference file as the desktop
# (those files are shared with it), HTTPS through the browser's fetch, the frame loop
# driven by the browser, and the preference file on IndexedDB.
set(desktop ${CMAKE_CURRENT_LIST_DIR}/../desktop)
target_sources(platform PRIVATE
  ${desktop}/window.cpp ${desktop}/sdl_input.cpp ${desktop}/sdl_audio_output.cpp
  ${desktop}/ttf_font.cpp ${desktop}/wav_audio_clip.cpp ${desktop}/bmp_texture.cpp
  ${desktop}/bmp_writer.cpp ${desktop}/surface_texture.cpp ${desktop}/sqlite_preference_store.cpp)
target_link_libraries(platform PUBLIC SQLite::SQLite3 PkgConfig::SDL2 PkgConfig::SDL2_TTF)
# The browser's side: WebGL 2 only, fetch, the IndexedDB file system, a heap that grows.
target_link_options(platform PUBLIC
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ENV,FS,addRunDependency,removeRunDependency
  # The JavaScript helpers SDL2's web code calls (emscripten's own SDL port adds these).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/sdl_js_functions.json)
