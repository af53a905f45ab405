// spoolsv: the spooler service of the root named by PLATFORM_ROOT. Started
// by the first spooler call of any program that finds none running.
#include "spooler_service/spooler_service.h"

int main() { return plat::spool::RunService(); }
