/*
 * Reads and writes the CSV dialect byte by byte. parse_csv collects bytes in a ReadState, whose
 * field moves into record at a comma and whose record moves into records at a line break or the
 * end of the text. write_csv is the reverse and quotes a field only if needs_quotes finds a syntax
 * character in it.
 */
#include "engine/cli/loc/csv.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;

std::unexpected<engine_core::EngineError> malformed(std::string_view reason) {
    return engine_core::fail(ErrorCode::LOCALE_PARSE_FAILED, "malformed CSV: " + std::string(reason));
}

struct ReadState {
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    // Set once a record has any content, a bare pair of quotes included. It tells the line "" (one
    // empty field) from an empty line (no record).
    bool begun = false;
};

// A line break or the end of the text: an untouched empty line gives no record.
void end_record(ReadState& s) {
    if (!s.begun && s.field.empty() && s.record.empty()) return;
    s.record.push_back(std::move(s.field));
    s.records.push_back(std::move(s.record));
    // A moved-from string or vector has an unspecified content, so both are cleared before the
    // next record uses them.
    s.field.clear();
    s.record.clear();
    s.begun = false;
}

bool needs_quotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

// The syntax characters are all ASCII, so walking bytes passes multi-byte characters through
// whole, exactly as a walk by characters would.
engine_core::Result<std::vector<CsvRecord>> parse_csv(std::string_view text) {
    ReadState s;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            end_record(s);
            ++i;
        } else if (c == '\r') {
            end_record(s);
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == ',') {
            // The field is stored even if empty. For "a,b," the last empty field is added by
            // end_record, which gives three fields.
            s.record.push_back(std::move(s.field));
            s.field.clear();
            s.begun = true;
            ++i;
        } else if (c == '"') {
            if (!s.field.empty())
                return malformed("a quote may only open a field, not sit inside an unquoted one");
            s.begun = true;
            ++i;
            for (;;) {
                if (i >= text.size()) return malformed("a quoted field was never closed");
                if (text[i] == '"') {
                    // Two quotes in a row stand for one and keep the field open; a single one
                    // closes it.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        s.field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Commas and line breaks inside quotes are copied as they are, so CR LF stays two
                // bytes.
                s.field.push_back(text[i++]);
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                return malformed("a quoted field must end at a comma or a line break");
        } else {
            s.field.push_back(c);
            s.begun = true;
            ++i;
        }
    }
    // Text that does not end in a line break still has its last record pending here.
    end_record(s);
    return std::move(s.records);
}

std::string write_csv(const std::vector<CsvRecord>& records) {
    std::string out;
    for (const CsvRecord& record : records) {
        for (std::size_t f = 0; f < record.size(); ++f) {
            if (f > 0) out.push_back(',');
            const std::string& field = record[f];
            if (!needs_quotes(field)) {
                out += field;
                continue;
            }
            out.push_back('"');
            for (char c : field) {
                if (c == '"') out.push_back('"');
                out.push_back(c);
            }
            out.push_back('"');
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace engine_cli::loc
