#include "lib/start.hpp"

int main(int argc, char** argv) { return velmaris::shell::start_application(argc, argv, nullptr); }
