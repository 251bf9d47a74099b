// nvx_sample_project <folder> [--replace]: writes the sample project.
#include <cstdio>
#include <cstring>

#include "examples/sample/SampleProject.h"

// Exit codes are 0 for success, 1 when the sample can't be made and 2 for wrong arguments.
int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--replace") != 0) || argc > 3) {
    std::printf("usage: nvx_sample_project <folder> [--replace]\n");
    return 2;
  }
  std::string message;
  // Past the check above, a third argument can only be --replace, so the count alone decides.
  if (!nvxsample::MakeSampleProject(argv[1], argc == 3, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("sample project written to %s\n", argv[1]);
  return 0;
}
