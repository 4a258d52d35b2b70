# Records the build id of kirjuri's print module in a source of kirjuri:
#   cmake -DTOOL=print_module_id -DMODULE=kirjuri-print.so -DOUTPUT=module_build_id.cpp -P module_build_id.cmake
# The source is written only when the id changed, so that a module linked
# again to the same bytes does not make kirjuri be linked again.
execute_process(COMMAND ${TOOL} ${MODULE} OUTPUT_VARIABLE id ERROR_VARIABLE error RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT id MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "The build id of ${MODULE} cannot be read: ${error}${id}")
endif()
set(text "// The build id of kirjuri-print.so, made by cmake/module_build_id.cmake\n\
// from the module this kirjuri was built with.\n\
#include \"kirjuri/destinations/module_loader.h\"\n\
\n\
const char* const kirjuri::kModuleBuildId = \"${id}\";\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
