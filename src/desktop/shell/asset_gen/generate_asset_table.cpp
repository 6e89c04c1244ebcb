// Build tool: turns every file below a folder into a compiled asset table (asset_table.hpp).
//   generate_asset_table OUTPUT.cpp FUNCTION FOLDER
// writes OUTPUT.cpp defining `AssetTable FUNCTION()`, with each file's bytes as a string literal
// (which compiles far faster than an array of numbers) and its MIME type from its extension. The
// output is rewritten only when its text changes, so an unchanged folder recompiles nothing.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string mime_type(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html"},        {".htm", "text/html"},
        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"},  {".svg", "image/svg+xml"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
        {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},      {".woff", "font/woff"},
        {".ttf", "font/ttf"},          {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    };
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = types.find(extension);
    return found != types.end() ? found->second : "application/octet-stream";
}

// A C++ string literal of any bytes: printable ASCII as it is, everything else as a three-digit
// octal escape (never longer, so a following digit is not taken into it).
void write_literal(std::ostream& out, const std::string& bytes) {
    out << "\"";
    std::size_t column = 0;
    for (unsigned char c : bytes) {
        if (column >= 96) {
            out << "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out << static_cast<char>(c);
            column += 1;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out << escaped;
            column += 4;
        }
    }
    out << "\"";
}

std::string escape_text(const std::string& text) {
    std::ostringstream out;
    write_literal(out, text);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate_asset_table OUTPUT.cpp FUNCTION FOLDER\n");
        return 2;
    }
    const fs::path output = argv[1];
    const std::string function = argv[2];
    const fs::path root = argv[3];

    std::map<std::string, fs::path> files;  // by URL path, so the table comes out sorted
    std::error_code code;
    for (auto it = fs::recursive_directory_iterator(root, code); !code && it != fs::recursive_directory_iterator();
         it.increment(code)) {
        if (!it->is_regular_file()) continue;
        const std::string url = "/" + fs::relative(it->path(), root).generic_string();
        files.emplace(url, it->path());
    }
    if (code) {
        std::fprintf(stderr, "generate_asset_table: cannot read %s: %s\n", root.c_str(), code.message().c_str());
        return 1;
    }

    std::ostringstream out;
    out << "// Generated at build time by generate_asset_table from " << root.generic_string() << "; not kept in git.\n"
        << "#include \"desktop/shell/asset_table.hpp\"\n\n"
        << "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
        << "namespace kestova::desktop::shell {\nnamespace {\n\n";
    std::size_t index = 0;
    std::vector<std::size_t> sizes;
    for (const auto& [url, path] : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "generate_asset_table: cannot read %s\n", path.c_str());
            return 1;
        }
        out << "// " << url << "\nconstexpr char file_" << index << "[] =\n    ";
        write_literal(out, bytes);
        out << ";\n\n";
        sizes.push_back(bytes.size());
        ++index;
    }
    out << "const Asset entries[] = {\n";
    index = 0;
    for (const auto& [url, path] : files) {
        out << "    {" << escape_text(url) << ", " << escape_text(mime_type(path))
            << ", {reinterpret_cast<const unsigned char*>(file_" << index << "), " << sizes[index] << "}},\n";
        ++index;
    }
    if (files.empty()) out << "    {},\n";
    out << "};\n\n}  // namespace\n\n"
        << "AssetTable " << function << "() { return AssetTable(std::span<const Asset>(entries, " << files.size()
        << ")); }\n\n}  // namespace kestova::desktop::shell\n";

    const std::string text = out.str();
    {
        std::ifstream existing(output, std::ios::binary);
        const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
        if (old == text) return 0;
    }
    std::ofstream written(output, std::ios::binary | std::ios::trunc);
    written << text;
    written.close();
    if (!written) {
        std::fprintf(stderr, "generate_asset_table: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
