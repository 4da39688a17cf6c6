# One switch for the whole tree, so that libraries and tests agree on the runtime.
if(OBRELLE_SANITIZE)
  add_compile_options(-fsanitize=${OBRELLE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${OBRELLE_SANITIZE})
endif()

# Coverage for the fuzzers in every library they reach; the fuzz targets add the driver.
if(OBRELLE_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
