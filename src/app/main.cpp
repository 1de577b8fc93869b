#include "app/Application.h"

int main(int argc, char** argv) {
    return parlino::runApplication(argc, argv);
}
