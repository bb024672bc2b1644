// Internal to the setter: the edit of the file by hand, and what it needs
// beside the change of the file itself: a private copy of the text that no
// other user can read and that goes away on every way out (a signal among
// them), the editor the user chose, and a question asked on the terminal.
#ifndef VOK_HAND_EDIT_H
#define VOK_HAND_EDIT_H

#include <string>

// A file of its own under $TMPDIR (else /tmp), mode 0600, named after the
// file it copies; removed when the object goes, or when the program ends
// by SIGINT, SIGTERM, SIGHUP or SIGQUIT, unless kept.  One at a time.
class VokPrivateCopy {
public:
    VokPrivateCopy() = default;
    VokPrivateCopy(const VokPrivateCopy &) = delete;
    VokPrivateCopy &operator=(const VokPrivateCopy &) = delete;
    ~VokPrivateCopy();

    // Makes the copy, holding text; false with a message in why.
    bool create(const std::string &name, const std::string &text, std::string &why);
    // What the copy holds now; false with a message in why.
    bool read_back(std::string &text, std::string &why) const;
    const std::string &path() const { return path_; }
    // The copy stays where it is, for the user to find.
    void keep();

private:
    std::string path_;
    bool kept_ = false;
};

// Runs the editor on path: $VISUAL, else $EDITOR, else Debian's
// sensible-editor, else vi, through the shell as such variables are meant
// (they may hold options).  The program ignores SIGINT and SIGQUIT while
// the editor runs, as system(3) does, so that the editor has them.  False
// with a message in why when it could not run or did not end with status 0.
bool vok_run_editor(const std::string &path, std::string &why);

// Asks question on the terminal (/dev/tty) and reads one of the letters of
// choices; 0 without a terminal, or at its end.
char vok_ask(const char *question, const char *choices);

// Edits the file at path by hand: resolved and read once, with every
// refusal of a change, edited as a private copy, checked with the
// checker's rules, and, when the user saves it, put in the file's place as
// any change is (the lock only for the replacement), unless another
// program changed the file while it was edited.  The status to exit with;
// throws VokRefused when nothing was saved.
int vok_edit_by_hand(const std::string &path);

#endif
