# Writes a C++ source holding a binary file as a constant 4-byte-aligned array:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed.cmake
# Defines `extern const unsigned char <SYMBOL>[]` and `extern const uint32_t <SYMBOL>Size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time by gui/ftcore/embed.cmake from gui/ftcore/data/${name}.\n"
"#include <cstdint>\n"
"extern const unsigned char ${SYMBOL}[];\n"
"extern const uint32_t ${SYMBOL}Size;\n"
"alignas(4) const unsigned char ${SYMBOL}[] = {\n${body}\n};\n"
"const uint32_t ${SYMBOL}Size = sizeof ${SYMBOL};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
