// Application Generator: fill in a KVR membership application.
#include "app/entry.h"

int main(int argc, char** argv) {
  return appgen::appgenMain(argc, argv);
}
