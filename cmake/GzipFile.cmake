# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P GzipFile.cmake
# Compresses one file the way Debian wants its manual pages and changelogs: at the
# highest level, without the file's name or time in the header, so that every build
# gives the same bytes.
execute_process(COMMAND gzip -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "gzip could not compress ${INPUT}: ${status}")
endif()
