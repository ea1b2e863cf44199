# Fails unless building TARGET alone copies every report template of
# TEMPLATES_DIR: a program built without them finds no template to print with.
# cmake -DNINJA=<ninja> -DBUILD_DIR=<build folder> -DTARGET=<target> -DTEMPLATES_DIR=<folder> -P <this file>
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${TARGET}
  OUTPUT_VARIABLE inputs ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja could not list what ${TARGET} is built from: ${errors}")
endif()
string(REPLACE "\n" ";" inputs "${inputs}")
file(GLOB templates ${TEMPLATES_DIR}/*.lrf)
if(NOT templates)
  message(FATAL_ERROR "no report templates in ${TEMPLATES_DIR}")
endif()
foreach(template IN LISTS templates)
  if(NOT template IN_LIST inputs)
    message(SEND_ERROR "building ${TARGET} alone leaves out the report template ${template}")
  endif()
endforeach()
