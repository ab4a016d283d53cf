#pragma once
// The Service command: the product list's selection taken over, the checks
// (something selected, not everything at the package's level already), the
// confirmation, and then the service phase: the commands disabled, the log
// header written and CMD_SERVICE posted to the worker.
//
// Interface thread only, while no phase runs.

void RunServiceCommand();
