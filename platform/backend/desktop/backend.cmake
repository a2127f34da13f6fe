# The desktop back end: desktop OpenGL, SDL2 window, GL context, input and sound; SDL2_ttf text;
# libcurl HTTPS; the SQLite preference file; device ids hashed with OpenSSL's SHA-256,
# and HTTPS connections sharing one parsed trust store.
target_link_libraries(platform PUBLIC
  OpenGL::GL Threads::Threads SQLite::SQLite3 CURL::libcurl PkgConfig::SDL2 PkgConfig::SDL2_TTF OpenSSL::Crypto OpenSSL::SSL)
