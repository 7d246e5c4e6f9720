// The checks on a new password before the sign-in service is asked.
export type PasswordProblem = 'required' | 'short' | 'mismatch';

export function passwordProblem(password: string, confirmation: string): PasswordProblem | null {
  if (!password || !confirmation) return 'required';
  if (password.length < 8) return 'short';
  if (password !== confirmation) return 'mismatch';
  return null;
}
