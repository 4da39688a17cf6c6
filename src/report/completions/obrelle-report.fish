# fish completion for obrelle-report: its options, the values they take, the finding codes
# after --explain and --ignore, and files.

# The codes, from the program itself, so that a new code is offered without a new script.
function __obrelle_report_codes
    set -l program (commandline -opc)[1]
    test -n "$program"; or set program obrelle-report
    $program --explain all 2>/dev/null | string match -r '^[a-z0-9].*'
end

complete -c obrelle-report -l json -d 'print every record with every key as JSON'
complete -c obrelle-report -l tree -d 'print the dependency tree'
complete -c obrelle-report -l format -x -a 'sarif github codeclimate json text' -d 'print the findings for a CI service'
complete -c obrelle-report -l output -r -F -d 'write the report to a file, whole or not at all'
complete -c obrelle-report -l symbols -d "list each file's imports and exports too"
complete -c obrelle-report -l no-symbol-check -d 'do not check imported symbols'
complete -c obrelle-report -l no-signature-check -d 'do not check code signatures'
complete -c obrelle-report -l notarization -d 'check what the notary service would refuse, whoever signed'
complete -c obrelle-report -l together -d 'walk every file as one program'
complete -c obrelle-report -l quiet -d 'show no progress on stderr'
complete -c obrelle-report -l fail-on -x -a 'error warning never' -d 'when to exit 1'
complete -c obrelle-report -l tool-timeout -x -d 'end a run of the display tool after SECONDS'
complete -c obrelle-report -l sdk -x -a '(__fish_complete_directories)' -d 'check system libraries against a system root'
complete -c obrelle-report -l no-sdk -d 'take no SDK from xcrun'
complete -c obrelle-report -l arch -x -a 'arm64 arm64e x86_64 x86_64h i386 ppc' -d 'check only these slices'
complete -c obrelle-report -l jobs -x -d 'inspect up to N files at once'
complete -c obrelle-report -l explain -x -a 'all (__obrelle_report_codes)' -d 'explain a finding code and exit'
complete -c obrelle-report -l ignore -x -a '(__obrelle_report_codes)' -d 'accept the findings of a code'
complete -c obrelle-report -l ignore-file -r -F -d 'read ignore rules from a file'
complete -c obrelle-report -l baseline -r -F -d 'findings recorded in this file are existing ones'
complete -c obrelle-report -l write-baseline -r -F -d "record this run's findings in a file"
complete -c obrelle-report -l recursive -x -a '(__fish_complete_directories)' -d 'inspect every Mach-O file under a folder'
complete -c obrelle-report -l help -d 'show the usage and exit'
complete -c obrelle-report -l version -d 'show the version and exit'
