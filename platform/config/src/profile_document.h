// Internal: the lines of one profile (INI) file and the Windows rules for
// finding and changing sections and keys in them. Lines the rules do not
// touch are kept byte for byte.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::profile {

// How a file's text is held: the bytes of the system code page, or (for a
// file that starts with a UTF-16 mark) UTF-8 converted from it.
enum class Encoding { Ansi, Utf8 };

class Document {
public:
    Document(std::string_view text, Encoding encoding);
    std::string Text() const;
    Encoding encoding() const { return encoding_; }
    unsigned codePage() const { return codePage_; }

    // Indexes the sections and keys by name, for a document that is read many
    // times: the look-ups then find a name without walking the lines. Any
    // change drops the index.
    void BuildIndex();

    // A key's value, blanks around it removed and one pair of surrounding
    // quotes taken off; nothing when the section or key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    // Keys of the first section of that name; nothing when it is missing.
    std::optional<std::vector<std::string>> KeyNames(std::string_view section) const;
    // The section's lines as "key=value"; nothing when it is missing.
    std::optional<std::vector<std::string>> SectionLines(std::string_view section) const;

    // Each returns whether the text changed. A new key goes at the end of its
    // section, a new section at the end of the file; an existing key is
    // rewritten where it stands.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

private:
    struct Line;
    struct Index;
    Line Classify(size_t index) const;
    bool SameName(std::string_view a, std::string_view b) const;
    // Index of the first header of the section, or npos.
    size_t FindSection(std::string_view section) const;
    // One past the section's last line (the next header or the end).
    size_t SectionEnd(size_t header) const;
    size_t FindKey(size_t header, std::string_view key) const;
    // Equal for two names exactly when SameName holds.
    std::string NameKey(std::string_view name) const;

    Encoding encoding_;
    unsigned codePage_;  // the system code page when the file was read
    std::vector<std::string> lines_;
    std::string eol_ = "\r\n";
    bool finalEol_ = true;
    std::shared_ptr<const Index> index_;
};

}  // namespace plat::profile
