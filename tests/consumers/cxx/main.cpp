// Prints the newest value of one keyword, or its default.
#include <vok_conf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    if (argc != 3 || read_vok_conf(argv[2]) != 0)
        return 1;
    std::unique_ptr<char, decltype(&std::free)> value(find_vok_conf(argv[1], 0), &std::free);
    if (!value)
        value.reset(def_vok_conf(argv[1]));
    if (!value)
        return 1;
    std::puts(value.get());
    free_vok_conf();
    return 0;
}
