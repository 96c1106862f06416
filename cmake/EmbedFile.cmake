# Writes a C++ source holding the bytes of INPUT as tessalune::embedded::SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" body "${body}")
file(WRITE ${OUTPUT}
"#include <string_view>\n"
"namespace tessalune::embedded {\n"
"static const char ${SYMBOL}_data[] = {${body}'\\0'};\n"
"extern const std::string_view ${SYMBOL};\n"
"const std::string_view ${SYMBOL}(${SYMBOL}_data, ${size});\n"
"}\n")
