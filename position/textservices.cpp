// Word splitting and number reading for command lines and FEN texts.
#include <sstream>

#include "position/position.h"

std::string word_at(const std::string& line, int n) {
    if (n < 1) return std::string();
    std::vector<std::string> words = split_words(line);
    return size_t(n) <= words.size() ? std::move(words[size_t(n) - 1]) : std::string();
}

std::vector<std::string> split_words(const std::string& line) {
    // Scanning the line with one space appended: every space closes a word,
    // further spaces are skipped. A leading space therefore closes an empty
    // first word, and only the space separates (a tab belongs to a word).
    // Callers that walk all words take this list once: a line of a megabyte
    // must not be rescanned once per word.
    std::vector<std::string> words;
    const std::string text = line + ' ';
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != ' ') {
            ++i;
            continue;
        }
        words.push_back(text.substr(start, i - start));
        while (i < text.size() && text[i] == ' ') ++i;
        start = i;
    }
    return words;
}

int word_count(const std::string& line) {
    const std::string text = line + ' ';
    int runs = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ' && (i == 0 || text[i - 1] != ' ')) ++runs;
    return runs;
}

int32_t parse_int(const std::string& text) {
    // Formatted input gives 0 when there is no number and saturates to the
    // type's limits on overflow.
    std::istringstream in(text);
    int32_t value = 0;
    in >> value;
    return value;
}
