#!/bin/sh
# Started by the host after Portico copied it into its batch file.
echo "Starting TRADE for $1"
