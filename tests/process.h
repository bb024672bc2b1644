// Runs a program of the project as a black box: its arguments and
// environment in, the bytes of its standard output and standard error and
// its exit status out.
#ifndef VOK_TEST_PROCESS_H
#define VOK_TEST_PROCESS_H

#include <string>
#include <vector>

struct Outcome {
    std::string out;
    std::string err;
    int status; // exit status, or 128 + signal number
};

struct Invocation {
    std::vector<std::string> args;        // after the program name
    std::vector<std::string> env;         // NAME=value; nothing else is inherited
    std::string stdout_path;              // where standard output goes, if not captured
    bool stdout_closed = false;           // start with standard output closed
    std::string stdin_path = "/dev/null"; // what standard input reads
};

Outcome run_program(const std::string &program, const Invocation &how);

// The bytes of a file, for comparing output with an expected file.
std::string read_file(const std::string &path);

#endif
