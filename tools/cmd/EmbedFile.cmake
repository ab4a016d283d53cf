# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=SYMBOL -P EmbedFile.cmake
# Writes FILE's bytes as the array SYMBOL and its size SYMBOL_SIZE.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.new"
     "// Made at build time from ${INPUT}.\n#include <cstddef>\n"
     "extern const unsigned char ${NAME}[] = {${bytes}};\n"
     "extern const size_t ${NAME}_SIZE = sizeof ${NAME};\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
