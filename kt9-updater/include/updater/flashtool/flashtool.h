// flashtool: the command-line flasher run by hand or by scripts on the
// unit. It programs FPGA bitstreams into the FPGA's configuration flash (or
// uploads them through the FPGA on FPGAs without the flash bridge),
// rewrites the flash's jump table, programs MSP430 firmware from TI-TXT
// files, prints the FPGA's and the MSP430's registers, exercises their I2C
// interfaces and runs the update engine on a bundle. It prints on standard
// output and does not log.
#pragma once

// The program, flashtool_parse_args then flashtool_run. Exit status 0 for
// success, 1 for failure or bad usage.
int flashtool_main(int argc, char **argv);
// The command line, with nothing of the unit touched: -1 to go on, else
// the exit status after the usage (--help, a bad option, no operation).
int flashtool_parse_args(int argc, char **argv);
// The operation the command line named.
int flashtool_run(void);

// The I2C stress tests (-h FPGA, -q MSP430) over `cycles` + 1 read cycles
// of two registers, printing each change; the program runs 10,000,000.
// The result of the device's initialisation (0 when it answered).
int flashtool_hammer_fpga(int cycles);
int flashtool_hammer_msp430(int cycles);
