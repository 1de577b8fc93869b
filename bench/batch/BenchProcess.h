#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// What the batch benchmark needs of the process it runs in: cases run one per fresh child
// process, so that one case's memory high-water mark or allocator state never reaches another.
namespace parlino::bench {

// What a case reported: each line "<key> <number>" of its output, the values of a key in order.
using CaseResult = std::map<QString, std::vector<double>>;

// Runs this executable again with `arguments` and waits for it (no time limit: a 20-minute
// recording on two cores takes a while). Throws std::runtime_error, with the child's error
// output, when it does not exit with 0.
CaseResult runCaseInChild(const QStringList& arguments);

// Writes one "<key> <number>" line for the parent and flushes it.
void reportValue(const char* key, double value);

// The process's resident-set high-water mark (VmHWM) in MB (10^6 bytes); -1 when unknown.
double peakResidentMegabytes();
// The process's resident set now (VmRSS) in MB (10^6 bytes); -1 when unknown.
double residentMegabytes();

// A process's resident memory now, in MB (10^6 bytes), as /proc/PID/status shows it: all of it
// (VmRSS) and its anonymous part (RssAnon: the heap and other private memory, not the mapped
// files); -1 when unknown (the process has ended).
struct ResidentMemory {
    double totalMegabytes = -1;
    double anonymousMegabytes = -1;
};
ResidentMemory residentMemory(qint64 pid);

// Makes the kernel end this process when its parent ends first (an interrupted benchmark leaves
// no case running).
void endWithParent();

// Keeps this process on the first `cores` CPUs it may use (all of them when fewer are allowed);
// returns how many it runs on now. Call it before any thread starts: threads inherit it. The engine
// sizes its recognition threads by this count.
int restrictToCores(int cores);

// The CPUs this process may use.
int usableCores();

// The 1, 5 and 15 minute load averages as /proc/loadavg shows them.
QString loadAverages();

double median(std::vector<double> values);

} // namespace parlino::bench
