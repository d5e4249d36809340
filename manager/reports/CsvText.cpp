/*
 * Reads and writes CSV byte by byte, without decoding any text encoding. splitCsvLines cuts a text
 * into lines, and splitCsvFields cuts one line into fields, honouring double-quoted fields.
 * csvField and csvLine are the writing side: they quote only the fields that need it and make a
 * trailing empty field visible.
 */
#include "reports/CsvText.h"

namespace kvd {

std::vector<std::string> splitCsvLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    // Without this flag, a text ending in a line break would produce one extra empty line.
    bool open = false; // a line has started and not ended
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            // The LF of a CR LF pair is skipped, so "a\r\n\r\nb" gives "a", "" and "b", not an
            // extra empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c != '\0') {
            line += c;
            open = true;
        } else {
            // A zero byte is dropped, but it still opens a line, so the text "\0" is one empty
            // line.
            open = true;
        }
    }
    if (open)
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> splitCsvFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    size_t i = 0;
    while (i < line.size()) {
        // A quote opens a quoted field only at the very start of a field; a quote later in a field
        // is kept as a plain character.
        if (field.empty() && line[i] == '"') {
            // Look for the closing quote first: an unmatched one is plain text.
            size_t j = i + 1;
            std::string quoted;
            bool closed = false;
            while (j < line.size()) {
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        quoted += '"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                quoted += line[j++];
            }
            if (closed) {
                field = std::move(quoted);
                i = j;
                // A quoted empty field still counts as a field before the next ",".
                while (i < line.size() && line[i] != ',')
                    field += line[i++];
                if (i < line.size()) {
                    fields.push_back(std::move(field));
                    field.clear();
                    ++i;
                } else {
                    fields.push_back(std::move(field));
                    return fields;
                }
                continue;
            }
            // With no closing quote, the rest of the line, the opening quote included, becomes the
            // last field.
            field.assign(line.substr(i));
            fields.push_back(std::move(field));
            return fields;
        }
        if (line[i] == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += line[i];
        }
        ++i;
    }
    // A trailing empty field is dropped: "a," gives only "a", and an empty line gives no field.
    if (!field.empty())
        fields.push_back(std::move(field));
    return fields;
}

std::string csvField(std::string_view text) {
    bool quote = false;
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            quote = true;
    if (!quote)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        // An empty last field would vanish: text after the last comma counts only when there
        // is some.
        if (i > 0 && i + 1 == fields.size() && fields[i].empty())
            out += "\"\"";
        else
            out += csvField(fields[i]);
    }
    return out;
}

} // namespace kvd
