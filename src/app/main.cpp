#include "app/Application.h"
#include "common/AllocatorMemory.h"

int main(int argc, char** argv) {
    // Before any thread starts (the crash reporter's, Qt's, the audio and recognizer threads).
    parlino::limitAllocatorArenas();
    return parlino::runApplication(argc, argv);
}
