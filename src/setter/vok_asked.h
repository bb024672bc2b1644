// Internal to the setter: the changes asked of it, each found fit to be
// written once, before any file is read.
#ifndef VOK_ASKED_H
#define VOK_ASKED_H

#include <cstddef>
#include <string>
#include <vector>

enum class VokOp { set, add, replace_all, set_all, unset, unset_all };

// One change asked for.
struct VokAsked {
    VokOp op = VokOp::set;
    std::string key;
    std::vector<std::string> values; // newest first; one but for set_all and unset, which may have none
};

// Why the store would not read key as one keyword, or empty.
std::string vok_key_refusal(const std::string &key);

// Why a value cannot be written so that the store reads it and the
// checker finds nothing in it, or empty.
std::string vok_value_refusal(const std::string &value);

// "change N ("KEY"): ", which a refusal of one change of several starts
// with, so that it says which one it was; empty for a change alone.
std::string vok_change_named(std::size_t number, std::size_t count, const std::string &key);

// Changes whose keys and values were all found fit: what a plan takes.
class VokChanges {
public:
    enum class Unfit { none, key, value };

    // Adds the change when its key and its values are fit; else says which
    // is not, with why (which does not name the change).
    Unfit add(VokAsked asked, std::string &why);

    const std::vector<VokAsked> &list() const { return list_; }

private:
    std::vector<VokAsked> list_;
};

#endif
