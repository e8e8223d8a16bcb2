# Writes a C++ source that defines `std::string_view FUNCTION()` in NAMESPACE returning the
# bytes of INPUT, so a text file is built into the program unchanged. The array is named after the
# function, so that several such files can share a unity batch.
#   cmake -DINPUT=... -DOUTPUT=... -DNAMESPACE=... -DFUNCTION=... -P embed_text.cmake
# engine_embed_text() in EngineEmbedText.cmake runs it at build time.
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
string(LENGTH "${content}" hex_length)
math(EXPR length "${hex_length} / 2")
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <string_view>\n"
    "namespace ${NAMESPACE} {\n"
    "namespace {\n"
    "constexpr char ${FUNCTION}_bytes[] = {${bytes} '\\0'};\n"
    "}  // namespace\n"
    "std::string_view ${FUNCTION}() { return std::string_view(${FUNCTION}_bytes, ${length}); }\n"
    "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
