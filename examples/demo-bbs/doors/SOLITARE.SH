#!/bin/sh
# Copied into the host's batch file by Portico; the host runs it next.
echo "Starting Solitaire for node ${1:-1}..."
