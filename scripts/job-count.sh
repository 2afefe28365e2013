# Sourced: sets `jobs`, how many build steps and test programs run at once: NUVRA_JOBS, by default
# the machine's cores. Wine's server has crashed on overloaded machines: give fewer there.
jobs=${NUVRA_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "NUVRA_JOBS is '$jobs': it must be a whole number of jobs, 1 or more" >&2
    exit 2
fi
