# One target that carries the compile settings every Quorvex target shares.
add_library(quorvex_settings INTERFACE)
target_compile_options(quorvex_settings INTERFACE -Wall -Wextra -pedantic)
target_compile_definitions(quorvex_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT)
if(QUORVEX_WERROR)
  target_compile_options(quorvex_settings INTERFACE -Werror)
endif()
if(QUORVEX_SANITIZE)
  target_compile_options(quorvex_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quorvex_settings INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVEX_FUZZ)
  # Coverage instrumentation for the libFuzzer targets, which add -fsanitize=fuzzer when linking.
  target_compile_options(quorvex_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
