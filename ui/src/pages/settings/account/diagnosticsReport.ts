// The diagnostics checks' shape and the text report the dialog copies.
export type CheckStatus = 'pending' | 'running' | 'pass' | 'warn' | 'fail';
export type CheckSection = 'local' | 'cloud';

export interface CheckResult {
  status: CheckStatus;
  detail: string;
}

export interface CheckState extends CheckResult {
  id: string;
  name: string;
  group: string;
  section: CheckSection;
  fixable: boolean;
  fixing: boolean;
  fixLabel?: string;
}

export const SECTIONS: readonly { id: CheckSection; label: string; groups: readonly string[] }[] = [
  { id: 'local', label: 'Local Services', groups: ['Audio', 'Recording', 'System'] },
  { id: 'cloud', label: 'Cloud Services', groups: ['Velmaris Backend', 'Platform Services'] },
];

export const STATUS_MARKS: Record<CheckStatus, string> = {
  pending: '[ ]',
  running: '[~]',
  pass: '[OK]',
  warn: '[!!]',
  fail: '[FAIL]',
};

export interface ReportInput {
  checks: readonly CheckState[];
  version?: string | null;
  lastRecordingError?: { message: string; at: string } | null;
  /** The recent log text, or the error that kept it from being read. */
  logs: { text: string } | { error: string };
}

export const passedCount = (checks: readonly CheckState[]) => checks.filter((check) => check.status === 'pass').length;

export function diagnosticsReport({ checks, version, lastRecordingError, logs }: ReportInput): string {
  const lines = [`Velmaris System Diagnostics${version ? ` (v${version})` : ''}`, ''];
  for (const section of SECTIONS) {
    lines.push(`=== ${section.label.toUpperCase()} ===`);
    for (const group of section.groups) {
      const inGroup = checks.filter((check) => check.section === section.id && check.group === group);
      if (inGroup.length === 0) continue;
      lines.push(`  [${group}]`);
      for (const check of inGroup) {
        lines.push(`  ${STATUS_MARKS[check.status]} ${check.name}${check.detail ? ` - ${check.detail}` : ''}`);
      }
    }
    lines.push('');
  }
  lines.push(`Result: ${passedCount(checks)}/${checks.length} checks passed`);
  if (lastRecordingError) {
    lines.push('', `=== LAST RECORDING ERROR (${lastRecordingError.at}) ===`, lastRecordingError.message);
  }
  lines.push('', '=== RECENT LOGS ===', 'text' in logs ? logs.text : `(could not read log file: ${logs.error})`);
  return lines.join('\n');
}
