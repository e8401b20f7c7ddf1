// Quorvix: a desktop assistant for Taobao and Tmall sellers and promoters.

#include "app/program.h"

int main(int argc, char** argv)
{
    return qv::app::run_program(argc, argv);
}
