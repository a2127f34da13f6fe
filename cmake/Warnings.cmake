# Every target of the project builds warning-free with these.
add_library(skydive_warnings INTERFACE)
target_compile_options(skydive_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(CMAKE_COMPILE_WARNING_AS_ERROR)
  target_compile_options(skydive_warnings INTERFACE -Werror)
endif()
